// Conversions between the numerical core's texts (std::string, UTF-8) and Qt's. The windows use
// the short names through `using vcl::Q; using vcl::S;`.
#pragma once

#include <QString>

#include <string>

namespace vcl {

inline QString Q(const std::string &s) { return QString::fromStdString(s); }
inline std::string S(const QString &s) { return s.toStdString(); }

} // namespace vcl
