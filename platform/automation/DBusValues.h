#pragma once
// Values between the D-Bus wire and the automation interface.
//
// Typed parameters travel as their D-Bus types (I4 "i", R8 "d", BSTR "s", BOOL "b"); VARIANT
// parameters and results travel as D-Bus variants ("v"). Inside a variant:
// - Booleans, integers, doubles and texts as themselves (integers of 64 bits become Doubles when
//   they do not fit a Long, object paths and signatures become texts);
// - arrays as arrays: a D-Bus array of N elements is the automation array with upper bound N
//   (N elements at 0..N-1 and the spare, empty element at N); an array whose elements are all
//   arrays of one length M is the two-dimensional array with upper bounds N and M, element
//   (i, j) from element j of inner array i. Going out, an array loses its spare elements again
//   (except the result of a member whose arrays have none, TMemberDesc::fullArrays) and a
//   two-dimensional array becomes an array of rows ("av" of "av");
// - Empty and Null go out as the empty text; objects, structures, dictionaries, arrays nested
//   deeper than two levels and ragged arrays of arrays are refused.

#include "DispatchTable.h"

#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <vector>

namespace oxauto {

// The D-Bus type code of a parameter type ("i", "d", "s", "b", "v"; "" for None).
const char *DBusSignatureOf(TParamType type);
// The signature of a row's input arguments and of its reply (the result, then the by-reference
// parameters).
QString InputSignature(const TMemberDesc &row);
QString OutputSignature(const TMemberDesc &row);

// A value received from D-Bus (a message argument, a QDBusVariant, a QDBusArgument, or a
// QVariantList as an array stands before it is sent) as an automation value. False (with error, the text for the caller) for a value that has no
// automation form.
bool FromDBus(const QVariant &value, oxscript::Variant &out, QString &error);
// An automation value going out as a value of the given type: typed values as their D-Bus type,
// VARIANT as a QDBusVariant. Raises oxscript::DispatchError for a value without a D-Bus form.
// With full, arrays keep every element up to their upper bounds.
QVariant ToDBus(const oxscript::Variant &value, TParamType type, bool full = false);

// The arguments of a method call for a row: checks the message's signature against the row's
// input signature and converts every argument. False (with error) when they do not fit.
bool ArgumentsOf(const QDBusMessage &call, const TMemberDesc &row, std::vector<oxscript::Variant> &args,
                 QString &error);
// The same for arguments and their signature given apart. args is changed only on success.
bool ArgumentsOf(const QVariantList &in, const QString &signature, const TMemberDesc &row,
                 std::vector<oxscript::Variant> &args, QString &error);
// The reply arguments of a row after its call: the result (when the row has one), then the
// by-reference parameters as the member left them.
QVariantList ReplyArguments(const TMemberDesc &row, const oxscript::Variant &result,
                            const std::vector<oxscript::Variant> &args);

// The largest array the D-Bus wire format lets a message carry (2^26 bytes, 64 MiB): a reply
// with a larger array (or larger as a whole) is never passed by the bus, which drops the
// connection of its sender instead.
inline constexpr qint64 kMaxDBusArrayBytes = qint64(1) << 26;
// An upper bound of the bytes the arguments take in a message: each value with its variant
// signature and the largest alignment padding, texts in UTF-8 with their length and terminator.
// Linear in the size of the values.
qint64 MarshalledSizeBound(const QVariantList &args);

} // namespace oxauto
