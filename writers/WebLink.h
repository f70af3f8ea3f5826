// Link targets the writers turn into hyperlinks, and their percent-encoded form.
#ifndef QUENDRA_WRITERS_WEBLINK_H
#define QUENDRA_WRITERS_WEBLINK_H

#include <string>

// True when the URI's scheme is http, https, mailto or ftp (in any case).
bool isHyperlinkTarget(const std::string &uri);

// The URI with control bytes, space, bytes above 0x7E and " \ { } written as %XX, so it can stand
// inside a quoted field argument or an attribute value (which still needs XML escaping).
std::string percentEncodeUrl(const std::string &uri);

#endif
