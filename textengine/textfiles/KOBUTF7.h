// UTF-7 codec (RFC 2152) between UTF-16 code units and bytes, as the text
// files read and write the encodings 65000 and 64999.
#pragma once

#include <string>
#include <string_view>

std::string UTF16ToUTF7(std::u16string_view text);
std::u16string UTF7ToUTF16(std::string_view data);
