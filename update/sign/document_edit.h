#pragma once
// Text changes the publisher's tool makes to an update document before signing.
#include <string>
#include <utility>
#include <vector>

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The document without its signature line (a last line that begins with "//SIG:").
std::string WithoutSignature(const std::string& document);

// Ends the document's last line (a bare CR takes an LF; a line without an end
// takes the document's) and gives that line's end, which the signature line
// then takes too: signing a signed document again gives the same bytes.
std::string CompletedLastLine(std::string& document);
// The same for any text, which takes fallback when its last line has no end.
std::string EndLastLine(std::string& text, const std::string& fallback);

// The document with every line that sets a dropped key taken out (only where
// the parser reads nothing else differently without it), then the added
// keys after the line of the last download key (else of the last version key), in
// that line's line end. False, with the reason, when there is no such line.
bool WithKeys(const std::string& document, const std::vector<std::string>& dropped, const KeyValues& added,
              std::string& result, std::string& error);

// The document's line end: CR LF when it uses one, else LF.
std::string LineEnd(const std::string& document);

// The last segment of an archive's address, its query and fragment left out.
std::string ArchiveName(const std::string& url);
