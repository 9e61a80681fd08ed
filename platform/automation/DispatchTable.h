#pragma once
// TDispatchTable: the description of an automation interface - its members in interface order,
// each a property read ("get"), a property write ("put") or a method, with a dispatch id, named
// and typed parameters and a result type. One table serves every road into the object: the
// script host binds names through it (IDispatchTarget::GetMemberId / Members) and checks each
// call against it (Resolve), and the D-Bus service builds its introspection and its argument
// signatures from it.
//
// A property may have a get row and a put row with the same name and id; the put row's value
// is the call's last argument and has no name. Parameters passed by reference may be changed by
// the member (the script interpreter writes them back; the D-Bus service returns them after the
// result).

#include "DispatchTarget.h"

#include <span>
#include <string>
#include <vector>

namespace oxauto {

// Parameter and result types of the interface (the automation types they stand for).
enum class TParamType {
  None,    // no result
  I4,      // 32-bit integer
  R8,      // Double
  BSTR,    // text
  BOOL,    // Boolean
  VARIANT, // any value, arrays included
};

enum class TMemberKind { Get, Put, Method };

struct TParamDesc {
  std::string name;
  TParamType type = TParamType::VARIANT;
  bool byRef = false; // in/out: the member may change it
};

struct TMemberDesc {
  std::string name;
  int dispid = 0;
  TMemberKind kind = TMemberKind::Get;
  // The parameters before the value: a put row's value (typed valueType) is not listed here.
  std::vector<TParamDesc> params;
  TParamType valueType = TParamType::None; // a get's or method's result, or a put's value
  int row = 0;                              // position in the table (0-based)
  // The result is an array without spare elements: every element up to its upper bounds counts.
  bool fullArrays = false;
};

class TDispatchTable {
public:
  explicit TDispatchTable(std::vector<TMemberDesc> rows);

  const std::vector<TMemberDesc> &Rows() const { return rows_; }
  // The dispatch id of the member called name (compared without case); -1 when none.
  int IdOf(std::string_view name) const;
  int IdOf(const QString &name) const;
  // The row of a call: the row of that id and kind. VBScript cannot tell a property read from a
  // method call, so a get finds a method row and a call finds a get row when the id has no row
  // of the asked kind. Raises oxscript::DispatchError 438 for an unknown id or kind and 450
  // when the number of arguments differs from the row's (a put counts its value).
  const TMemberDesc &Resolve(int id, oxscript::InvokeKind kind, size_t argCount) const;
  // The members as engines that bind in advance see them, each name once (getArgs: parameters
  // of the get row, or of the put row of a write-only property; -1 for a method).
  std::vector<oxscript::MemberInfo> MemberInfos() const;

private:
  std::vector<TMemberDesc> rows_;
  // Per dispid (index): the rows of its get, put and method (-1 for none).
  struct Slots {
    int get = -1, put = -1, method = -1;
  };
  std::vector<Slots> slots_;
};

// The text of a type as the interface description writes it ("I4", "R8", "BSTR", "BOOL",
// "VARIANT").
const char *TypeName(TParamType type);

} // namespace oxauto
