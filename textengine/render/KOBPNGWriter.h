// KOBPNGWriter: a fast PNG writer for pictures of text.
//
// A picture of text holds few colours: the background, the text colour and
// the anti-aliased shades between them. Such a picture is written with one
// byte per pixel, as 8-bit grey when every pixel is grey, else with a
// palette, filtered with "none" and deflated at zlib's fastest level: a
// fraction of the bytes a general writer filters and compresses as RGB.
// Tall pictures are read and deflated in bands on threads of their own
// (joined before it returns), the bands' deflate data ending on full flushes
// so that they join into one zlib stream.
// Decoded, the file gives exactly the pixels of the picture, and it carries
// the picture's resolution as a general writer does.
//
// Pictures it cannot write exactly that way (more than 256 colours, or not
// RGB32) are refused, and the caller uses a general writer. Never throws.
#pragma once

#include <QByteArray>
#include <QImage>

// Encodes AImage into AOut (replacing its bytes). False, with AOut empty,
// when the picture needs a general writer or the encoder failed.
bool EncodeCompactPNG(const QImage& AImage, QByteArray& AOut);
