// Conversions between the core's UTF-16 strings and paths and Qt's strings.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/fileutil.h"

namespace zumelto {

inline QString Q(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}
inline std::u16string U(const QString& s) { return s.toStdU16String(); }
inline QString QPath(const std::filesystem::path& p) { return Q(FromPath(p)); }
inline std::filesystem::path PathOf(const QString& s) { return ToPath(U(s)); }

}  // namespace zumelto
