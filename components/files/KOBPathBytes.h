// Paths are bytes on Linux, and a name need not be UTF-8 (an old archive's
// Latin-1 names). Two ways a path passes through Qt without losing them:
//
//  - PathText/PathBytes: a QString form of path bytes for fields that show a
//    path and give it back. Valid UTF-8 reads as its characters; every byte
//    of a malformed, truncated or overlong sequence, or of an encoded
//    surrogate, becomes the lone low surrogate U+DC00 + byte (U+DC80 to
//    U+DCFF), which Qt's fields keep as they are, and PathBytes turns back
//    into that byte. So PathBytes(PathText(b)) == b for every b, also after
//    the user typed around such a character. QFile::decodeName would turn
//    such a byte into U+FFFD for good. A text from elsewhere that holds
//    another lone surrogate gives '?' for it, as Qt's own conversion does.
//    Qt's own calls (file dialogs, QUrl, QStorageInfo) do not know this form:
//    hand them QFile::decodeName.
//
//  - UriListPaths: the local paths of a drop's "text/uri-list", read from the
//    raw bytes, since QMimeData::urls() decodes the percent escapes as UTF-8
//    and replaces what is not. One URI a line (CR LF, LF alone too),
//    surrounding blanks trimmed, blank lines and "#" comment lines skipped.
//    Only "file:" URIs (any case) whose host is empty or "localhost" give a
//    path: another host's file is not a local file, and other schemes pass
//    silently. The path ends at "?" or "#" (query and fragment, as URI syntax
//    has them); each escape %HH becomes the byte HH, so %2F is a "/". A "%"
//    not followed by two hex digits is kept as it stands: it cannot be an
//    escape, and a sender that did not escape a name's "%" (Qt's tolerant
//    reading of such a URI did the same) still names its file. A path with
//    a NUL byte (%00) names nothing and is left out, as is a path that is not
//    absolute. Paths come in the order of the list; the output is never
//    larger than the input.
//
// Pure functions; any thread.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "foundation/basic/KOBBasic.h"

class QMimeData;
class QUrl;

QString PathText(std::string_view ABytes);
std::string PathBytes(const QString& AText);
// The "file:" URL of an absolute path's bytes, each byte but the unreserved
// ones and "/" percent-escaped: what a file manager, the clipboard and the
// desktop's opener are handed, so that a name that is not UTF-8 reaches
// them as its bytes (QUrl::fromLocalFile takes a QString, which cannot hold
// them). UriListPaths reads such a URL back to the same bytes.
QUrl PathUrl(std::string_view ABytes);

TStrArray UriListPaths(std::string_view AUriList);
// UriListPaths of AData's "text/uri-list"; none when it has no such list
// (on Linux, Qt gives URLs only through that format).
TStrArray DroppedPaths(const QMimeData* AData);
