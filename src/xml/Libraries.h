// Start and stop of libxml2, libxslt and xmlsec with its OpenSSL back end.
#pragma once

// libxml2's parser and version check, then xmlsec, its version check, the
// OpenSSL application layer and the OpenSSL back end. Stops at the first
// xmlsec step that fails, with its trace; the earlier steps stay done.
bool startXmlLibraries();
// Shuts the OpenSSL back end, its application layer, xmlsec, libxslt and the
// libxml2 parser down, in this order, then asks libxml2 for its memory dump.
void stopXmlLibraries();
