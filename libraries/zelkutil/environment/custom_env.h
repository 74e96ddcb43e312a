// custom_env.h - CZelkUtilCustomEnv, the reader of the custom environment file.
//
// One instance lives in the library's static state (see environment_state.h);
// tests make their own. The file named by VELTRANE_ZELK_THINCLIENT_ENV (or, only
// when that is unset, VELTRANE_ZELK_CUSTOM_ENV) is read at most once, on first
// demand, through the library's checked XML reader (xml/xml_reader.h). Lookups
// walk ZELKCUSTOMENV / PLATFORM[OS="Windows"] / KEY[ID] / STRING and expand
// $NAME references from the process environment.
#pragma once

#include <zelkutil/TStr.h>
#include <zelkutil/ZelkUtil.h>

#include <string>
#include <tinyxml.h>

#include "xml/xml_reader.h"

namespace zelk::environment {

// The variables that name the file, in the order they are consulted.
inline constexpr const char kThinClientVariable[] = "VELTRANE_ZELK_THINCLIENT_ENV";
inline constexpr const char kCustomEnvVariable[] = "VELTRANE_ZELK_CUSTOM_ENV";

}  // namespace zelk::environment

class CZelkUtilCustomEnv {
 public:
  // Sets the fields to their initial values; reads nothing.
  CZelkUtilCustomEnv();
  virtual ~CZelkUtilCustomEnv();
  CZelkUtilCustomEnv(const CZelkUtilCustomEnv&) = delete;
  CZelkUtilCustomEnv& operator=(const CZelkUtilCustomEnv&) = delete;

  // Reads the file (once per object; a later call reads again only if this
  // object never read) and returns the new status. A naming variable that cannot
  // be read (memory, a value that is not UTF-8) fails as that variable's error
  // (kReadError), never as "no custom environment".
  zelkUTILSTATUS load();
  // load() if pending, then whether a document is in force.
  bool hasSettings();
  // load() if pending, else the stored status.
  zelkUTILSTATUS status();
  // Whether the document in force came from the thin-client variable.
  bool thinClient() const { return mbThinClient; }
  // The value of setting `id` for this platform with references expanded;
  // empty when there is none or memory runs out.
  TStr getValue(const TStr& id);

  // For diagnostics: the variable that named the file ("" when none was set),
  // the path it named (UTF-8), and the reader's outcome.
  const std::string& variable() const { return mVariable; }
  const std::string& path() const { return mPath; }
  const zelk::xml::ReadOutcome& outcome() const { return mOutcome; }
  // The raw status, -1 while pending.
  int32_t rawStatus() const { return mStatus; }

 private:
  TStr mPlatform;
  TiXmlDocument mDoc;
  bool mbLoaded;
  bool mbLoadPending;
  bool mbThinClient;
  int32_t mStatus;
  std::string mVariable;
  std::string mPath;
  zelk::xml::ReadOutcome mOutcome;
};

namespace zelk::environment {

// expandReferences - the expansion of $NAME references in `value` (UTF-8), in
// place: each name runs to the next backslash or the end; a set variable
// replaces its reference, an unset one prints "Environment variable NAME cannot
// be found" on standard output and stays; scanning resumes one character after
// each dollar sign handled, so text brought in is scanned from its second
// character. False (value unchanged) when memory runs out or a referenced
// variable is set but cannot be read (memory, a value that is not UTF-8): such a
// reference is neither expanded nor reported as unset.
bool expandReferences(std::string& value);

}  // namespace zelk::environment
