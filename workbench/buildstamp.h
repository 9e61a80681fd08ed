#pragma once
// The time the program was built. The build makes a source into the program as it links it
// (cmake/BuildStamp.cmake) that registers that time here; a program without one (the tests) has
// the time its file was last written.

#include <QDateTime>
#include <QString>

namespace ox {

// Registers the build time, "yyyyMMdd.HHmmss" in local time (called once, before main).
void SetBuildStamp(const char *stamp);

// The registered build time; without a valid one, the time the file program was last written
// (the current time when that cannot be read).
QDateTime ProgramBuildTime(const QString &program);

} // namespace ox
