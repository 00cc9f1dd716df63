#pragma once
// Code page 874 (Thai, Windows) <-> Unicode, for every one of the 256 byte values.
// Bytes the code page leaves undefined map to U+0080..U+009F (0x80..0x9F) and to
// the private-use characters U+F8C1..U+F8C8 (0xDB..0xDE, 0xFC..0xFF), so that any
// stored byte string survives a round trip through the toolkit.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace bp {

/// Stored bytes -> Unicode.
QString fromCp874(std::string_view bytes);
/// Unicode -> stored bytes; a character outside the code page becomes '?'.
std::string toCp874(QStringView text);
/// A UTF-8 source literal as stored bytes: cp874("ไม่พบข้อมูล").
std::string cp874(std::string_view utf8);

} // namespace bp
