#pragma once
// The one interface through which scripts reach objects: host objects (the automation object
// "ox", output sinks), the built-in objects (Err, WScript.Shell, Scripting.FileSystemObject)
// and, through the automation server, other programs.
//
// A member is found by name (case-insensitive) and then invoked by its id as a property get,
// a property put or a method call. Arguments arrive in the order the script wrote them; for a
// put the value to store is the last argument. Arguments that the script passed by reference
// (variables, array elements) may be changed by the member; the interpreter writes them back.
//
// Arrays crossing this interface follow one convention: an array whose upper bound in a
// dimension is N carries N elements there (indices 0..N-1); arrays a member returns carry one
// spare, empty element at the upper end of each dimension.

#include "ScriptVariant.h"

#include <span>
#include <string>
#include <vector>

namespace oxscript {

enum class InvokeKind { PropertyGet = 1, Method = 2, PropertyPut = 4 };

// One member as a script engine without late binding (JScript) needs to know it.
struct MemberInfo {
  std::string name;
  int id = -1;
  // Number of index arguments of the property get; -1 for a plain method.
  int getArgs = 0;
};

// An error a member raises: the script sees it as a run-time error with this description.
class DispatchError : public ScriptError {
public:
  explicit DispatchError(const QString &message, int number = 440) : ScriptError(number, message) {}
};

class IDispatchTarget {
public:
  virtual ~IDispatchTarget() = default;
  // The id of the member called name (case-insensitive), or -1 when there is none.
  virtual int GetMemberId(const QString &name) = 0;
  // Invokes the member. args may be changed for arguments passed by reference. Raises
  // DispatchError (or ScriptError) on failure. A get of a member that is a method, and a call
  // of a member that is a property get, are both accepted (VBScript cannot tell them apart).
  virtual Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) = 0;
  // The members, for engines that bind names in advance. Objects that only bind late may
  // return nothing.
  virtual std::vector<MemberInfo> Members() { return {}; }
  // The elements a For Each loop visits; error 438 when the object is not a collection.
  virtual std::vector<Variant> Enumerate() { ThrowError(438); }
  // TypeName of the object.
  virtual QString TypeName() const { return QStringLiteral("Object"); }
};

} // namespace oxscript
