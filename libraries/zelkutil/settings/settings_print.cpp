// settings_print.cpp - printing a settings document with the "&#x" correction.
#include "settings/settings_print.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/port_filewrite.h"

namespace zelk::settings {
namespace {

constexpr std::string_view kHexReference = "&#x";
constexpr std::string_view kEscapedAmpersand = "&#x26;";

// A value changed for the printing, with what it held before. A declaration
// is changed as a whole (it has no setters): `declaration` keeps its old
// values.
struct Changed {
  TiXmlText* text;
  TiXmlAttribute* attribute;
  std::string before;
  TiXmlDeclaration* target = nullptr;
  TiXmlDeclaration declaration;
};


// `value` as it must stand between the quotes of the declaration; false when
// it is printed as it is. The printer writes the declaration's values without
// escaping them, so a quote, "<" or ">" there would make a file that does not
// read back (or reads back changed).
bool escapeDeclarationValue(const std::string& value, bool hex, std::string& out) {
  std::string text;
  const bool references = hex && escapeHexReferences(value, text);
  TiXmlBase::EncodeString(references ? text : value, &out);
  return references || out != value;
}

// Gives the declaration escaped values where it needs them.
void escapeDeclaration(TiXmlDeclaration* declaration, bool hex, std::vector<Changed>& changed) {
  std::string version, encoding, standalone;
  const bool v = escapeDeclarationValue(declaration->Version(), hex, version);
  const bool e = escapeDeclarationValue(declaration->Encoding(), hex, encoding);
  const bool s = escapeDeclarationValue(declaration->Standalone(), hex, standalone);
  if (!v && !e && !s) return;
  const TiXmlDeclaration escaped(v ? version : std::string(declaration->Version()),
                                 e ? encoding : std::string(declaration->Encoding()),
                                 s ? standalone : std::string(declaration->Standalone()));
  changed.push_back({nullptr, nullptr, std::string(), declaration, *declaration});
  *declaration = escaped;
}

// Makes the changes for the printing below `node` (`hex`: whether the printer
// passes "&#x" through, printerPassesHexReferences), and clears `printerBytes`
// where TiXmlPrinter would not print the document as Print to a file does: it
// does, except for CDATA and for text beside other nodes (which Print puts on
// the line of the element before, and the printer on lines of their own).
void escapeAll(TiXmlNode* node, bool hex, std::vector<Changed>& changed, bool& printerBytes) {
  std::string escaped;
  if (TiXmlDeclaration* declaration = node->ToDeclaration()) {
    escapeDeclaration(declaration, hex, changed);
    return;
  }
  if (TiXmlText* text = node->ToText()) {
    const TiXmlNode* parent = text->Parent();
    if (text->CDATA() || (parent != nullptr && parent->FirstChild() != parent->LastChild())) printerBytes = false;
    // CDATA is printed as it is and holds no references.
    if (hex && !text->CDATA() && escapeHexReferences(text->ValueStr(), escaped)) {
      changed.push_back({text, nullptr, text->ValueStr(), nullptr, TiXmlDeclaration()});
      text->SetValue(escaped);
    }
    return;
  }
  if (TiXmlElement* element = node->ToElement(); element != nullptr && hex) {
    for (TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
      if (escapeHexReferences(a->ValueStr(), escaped)) {
        changed.push_back({nullptr, a, a->ValueStr(), nullptr, TiXmlDeclaration()});
        a->SetValue(escaped);
      }
    }
  }
  for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
    escapeAll(child, hex, changed, printerBytes);
}

void restore(std::vector<Changed>& changed) {
  for (Changed& c : changed) {
    if (c.target != nullptr) {
      *c.target = c.declaration;
    } else if (c.text != nullptr) {
      c.text->SetValue(c.before);
    } else {
      c.attribute->SetValue(c.before);
    }
  }
}

bool printNodes(FILE* stream, void* doc) {
  static_cast<TiXmlDocument*>(doc)->Print(stream, 0);
  return true;
}

}  // namespace

bool escapeHexReferences(const std::string& value, std::string& out) {
  size_t at = value.find(kHexReference);
  if (at == std::string::npos) return false;
  out.clear();
  size_t from = 0;
  for (; at != std::string::npos; at = value.find(kHexReference, from)) {
    out.append(value, from, at - from);
    out += kEscapedAmpersand;
    from = at + 1;  // the "#x" that followed the ampersand is written as text
  }
  out.append(value, from, std::string::npos);
  return true;
}

bool printerPassesHexReferences() {
  // -1 until asked; the answer is the same for every thread.
  static std::atomic<int> passes{-1};
  int known = passes.load(std::memory_order_relaxed);
  if (known < 0) {
    std::string printed;
    TiXmlBase::EncodeString("&#x41;", &printed);  // may throw bad_alloc: asked again next time
    known = printed == "&#x41;" ? 1 : 0;
    passes.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

bool printDocument(TiXmlDocument& doc, const std::function<bool(std::string_view)>& use) {
  std::vector<Changed> changed;
  bool ok = false;
  try {
    bool printerBytes = true;
    escapeAll(&doc, printerPassesHexReferences(), changed, printerBytes);
    if (printerBytes) {
      // The same bytes, without a C stream in between.
      TiXmlPrinter printer;
      printer.SetIndent("    ");
      printer.SetLineBreak("\n");
      doc.Accept(&printer);
      ok = use(std::string_view(printer.CStr(), printer.Size()));
    } else {
      std::string bytes;
      ok = port::printToText(&printNodes, &doc, bytes) && use(bytes);
    }
  } catch (...) {
    ok = false;
  }
  // Restoring assigns strings that were just held: the memory is there.
  restore(changed);
  return ok;
}

}  // namespace zelk::settings
