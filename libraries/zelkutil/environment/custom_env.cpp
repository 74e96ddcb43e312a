// custom_env.cpp - the one-time read of the custom environment file and the
// lookups in it.
#include "environment/custom_env.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "environment/environment_state.h"
#include "environment/text_bridge.h"
#include "platform/port_env.h"

namespace zelk::environment {
namespace {

// How a look-up of a variable ended. A variable that is set but cannot be read
// (memory ran out, a value that is not UTF-8) is kFailed, never kUnset.
enum class Lookup { kSet, kUnset, kFailed };

// The value of the UTF-16 `name` through the size protocol of wgetenv_s, which
// tells an unreadable variable from an unset one.
Lookup readVariable(const char16_t* name, std::u16string& value) {
  value.clear();
  size_t units = 0;
  if (port::wgetenv_s(&units, nullptr, 0, name) != 0) return Lookup::kFailed;
  if (units == 0) return Lookup::kUnset;
  try {
    value.assign(units, u'\0');
  } catch (const std::bad_alloc&) {
    return Lookup::kFailed;
  }
  // A value that changed between the two calls no longer fits: kFailed too.
  if (port::wgetenv_s(&units, value.data(), value.size(), name) != 0 || units == 0)
    return Lookup::kFailed;
  value.resize(units - 1);
  return Lookup::kSet;
}

// The value of a UTF-8 variable name, in UTF-8.
Lookup lookUp(std::string_view name, std::string& value) {
  std::u16string wide, found;
  if (!utf8ToUtf16(name, wide)) return Lookup::kFailed;  // memory ran out
  const Lookup read = readVariable(wide.c_str(), found);
  if (read != Lookup::kSet) return read;
  return utf16ToUtf8(found.c_str(), value) ? Lookup::kSet : Lookup::kFailed;
}

// The text of `node`'s first child when that child is a text node.
const char* firstText(const TiXmlNode* node) {
  const TiXmlNode* first = node->FirstChild();
  const TiXmlText* text = first != nullptr ? first->ToText() : nullptr;
  return text != nullptr ? text->Value() : nullptr;
}

}  // namespace

bool expandReferences(std::string& value) {
  try {
    std::string result = value;
    size_t pos = result.find('$');
    while (pos != std::string::npos) {
      if (pos + 1 == result.size()) break;  // a trailing dollar sign
      const size_t end = result.find('\\', pos);
      const size_t refEnd = end == std::string::npos ? result.size() : end;
      const std::string name = result.substr(pos + 1, refEnd - pos - 1);
      std::string replacement;
      const Lookup read = lookUp(name, replacement);
      if (read == Lookup::kFailed) return false;  // neither expanded nor reported unset
      if (read == Lookup::kSet) {
        result.replace(pos, refEnd - pos, replacement);
      } else {
        // The name is an argument, never the format.
        std::printf("Environment variable %s cannot be found\n", name.c_str());
        std::fflush(stdout);
      }
      if (result.empty()) break;
      pos = result.find('$', pos + 1);
    }
    value = std::move(result);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace zelk::environment

using namespace zelk::environment;

CZelkUtilCustomEnv::CZelkUtilCustomEnv()
    : mPlatform("Windows"),
      mbLoaded(false),
      mbLoadPending(true),
      mbThinClient(false),
      mStatus(-1) {}

CZelkUtilCustomEnv::~CZelkUtilCustomEnv() = default;

zelkUTILSTATUS CZelkUtilCustomEnv::load() {
  mbLoadPending = false;
  mbLoaded = false;
  mbThinClient = false;
  mOutcome = {};
  // A variable that cannot be read fails the read as that variable's error: it
  // may be set, so neither "no custom environment" nor the next variable is
  // a sound answer.
  bool thin = true;
  std::u16string path;
  Lookup read = readVariable(u"VELTRANE_ZELK_THINCLIENT_ENV", path);
  if (read == Lookup::kUnset) {
    thin = false;
    read = readVariable(u"VELTRANE_ZELK_CUSTOM_ENV", path);
  }
  if (read == Lookup::kUnset) {
    mVariable.clear();
    mPath.clear();
    mStatus = zelkUTIL_NO_CUSTOM_ENV;
    return zelkUTIL_NO_CUSTOM_ENV;
  }
  const zelkUTILSTATUS failed = thin ? zelkUTIL_THINCLIENT_ENV_ERROR : zelkUTIL_CUSTOM_ENV_ERROR;
  try {
    mVariable = thin ? kThinClientVariable : kCustomEnvVariable;
    mPath.clear();
    if (read == Lookup::kFailed) {
      mOutcome.status = zelk::xml::ReadStatus::kReadError;
    } else {
      utf16ToUtf8(path.c_str(), mPath);
      mOutcome = zelk::xml::loadFile(path.c_str(), mDoc);
    }
  } catch (const std::bad_alloc&) {
    mOutcome.status = zelk::xml::ReadStatus::kReadError;
  }
  if (!mOutcome.ok()) {
    mDoc.Clear();
    mStatus = failed;
    return failed;
  }
  mbLoaded = true;
  mbThinClient = thin;
  mStatus = zelkUTIL_SUCCESS;
  return zelkUTIL_SUCCESS;
}

bool CZelkUtilCustomEnv::hasSettings() {
  if (mbLoadPending) load();
  return mbLoaded;
}

zelkUTILSTATUS CZelkUtilCustomEnv::status() {
  if (mbLoadPending) return load();
  return static_cast<zelkUTILSTATUS>(mStatus);
}

TStr CZelkUtilCustomEnv::getValue(const TStr& id) {
  const std::string_view key = textOf(id);
  if (key.empty()) return noText();
  if (mbLoadPending) load();
  if (!mbLoaded) return noText();
  const std::string_view platform = textOf(mPlatform);
  std::string value;
  try {
    const TiXmlNode* root = mDoc.FirstChild("ZELKCUSTOMENV");
    if (root == nullptr) return noText();
    for (const TiXmlNode* p = root->FirstChild("PLATFORM"); p != nullptr; p = p->NextSibling()) {
      const TiXmlElement* pe = p->ToElement();
      const char* os = pe != nullptr ? pe->Attribute("OS") : nullptr;
      if (os == nullptr || platform != os) continue;
      for (const TiXmlNode* k = pe->FirstChild("KEY"); k != nullptr; k = k->NextSibling()) {
        const TiXmlElement* ke = k->ToElement();
        const char* name = ke != nullptr ? ke->Attribute("ID") : nullptr;
        if (name == nullptr || key != name) continue;
        const TiXmlNode* string = ke->FirstChild("STRING");
        if (string == nullptr) continue;
        if (const char* text = firstText(string)) value = text;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return noText();
  }
  if (value.empty()) return noText();
  if (!expandReferences(value)) return noText();
  return toTStr(value);
}

// ---- the exports -----------------------------------------------------------------

namespace ZelkUtil {

bool hasCustomSettings() { return customEnv().hasSettings(); }

zelkUTILSTATUS loadCustomEnvSettings() {
  const zelkUTILSTATUS status = customEnv().status();
  switch (status) {
    case zelkUTIL_SUCCESS:
    case zelkUTIL_THINCLIENT_ENV_ERROR:
    case zelkUTIL_CUSTOM_ENV_ERROR:
      return status;
    default:
      return zelkUTIL_NO_CUSTOM_ENV;
  }
}

bool isThinClient() { return customEnv().thinClient(); }

}  // namespace ZelkUtil
