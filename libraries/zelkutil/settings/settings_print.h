// settings_print.h - a settings document as the bytes of its file.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <string>
#include <string_view>

namespace zelk::settings {

// printDocument - the document as TinyXML's printer writes it to a file
// (Print to a C stream: the declaration line, four blanks per level, an element
// whose only child is text on one line, TinyXML's escaping), with one
// correction: the printer passes "&#x" through unescaped, taking it for a
// character reference, so a text or attribute value holding "&#x41;" would
// read back as "A". For the printing, every "&#x" of such a value becomes
// "&#x26;#x" (the printer passes the reference "&#x26;" through, and it reads
// back as "&"); the document is restored afterwards. Every other value keeps
// TinyXML's bytes. The correction is made only where the printer needs it
// (printerPassesHexReferences). The printer writes the declaration's
// version, encoding and standalone values without escaping them; a value that
// TinyXML's escaping (and the correction above) would change is printed
// escaped, so that a quote or "<" in it cannot break the file; the values of
// every other declaration are printed as they are. TiXmlPrinter gives the same bytes as Print to
// a file for a document without CDATA and without text beside other nodes,
// and prints such documents (faster: no C stream); Print prints the others.
// The bytes are handed to `use` (valid only during the call), whose result is
// the result; false also when memory ran out (`use` is then not called).
bool printDocument(TiXmlDocument& doc, const std::function<bool(std::string_view)>& use);

// printerPassesHexReferences - whether the TinyXML in use passes "&#x"
// through unescaped (TinyXML 2.6.2 as released does; some distributions patch
// its printer to escape every ampersand, and then nothing needs correcting).
// Asked of the printer once; throws std::bad_alloc when memory runs out
// before the answer is known.
bool printerPassesHexReferences();

// escapeHexReferences - `value` with every "&#x" replaced as described above;
// false when the value holds no "&#x" (`out` is then untouched).
bool escapeHexReferences(const std::string& value, std::string& out);

}  // namespace zelk::settings
