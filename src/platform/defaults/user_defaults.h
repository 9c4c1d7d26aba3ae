// The defaults store: the program's settings, in the standard domain
// ("com.quendrix.Tessellon") or in named suites, one JSON file per domain under
// $XDG_CONFIG_HOME/tessellon/defaults/. Values are property-list values
// (Boolean, integer, real, string, data, array, dictionary) and read back with
// the type they were written with. Registered defaults live in memory only.
//
// Files are replaced atomically on every change and shared by every object of
// a domain in the process; the file format is described in defaults_codec.h.
// A file that cannot be read back as a domain (not JSON, not an object,
// nested deeper than 256 levels, or a value of a form this store never
// writes, such as null) is moved aside whole to
// "<domain>.json.damaged-<UTC time>" and the domain starts empty, so no
// hand-edited or damaged value is ever overwritten or dropped. A domain file
// that is a symbolic link is written through and stays a link; what is
// refused and left in place is described in defaults_file.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bundle_info.h"

namespace tessellon {

class DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;
struct DefaultsData {
  std::vector<uint8_t> bytes;
  bool operator==(const DefaultsData&) const = default;
};

// One property-list value.
class DefaultsValue {
 public:
  using Storage = std::variant<bool, int64_t, double, std::string, DefaultsData, DefaultsArray,
                               DefaultsDictionary>;
  DefaultsValue() : storage_(false) {}
  DefaultsValue(bool v) : storage_(v) {}
  DefaultsValue(int v) : storage_(static_cast<int64_t>(v)) {}
  DefaultsValue(int64_t v) : storage_(v) {}
  DefaultsValue(double v) : storage_(v) {}
  DefaultsValue(const char* v) : storage_(std::string(v)) {}
  DefaultsValue(std::string v) : storage_(std::move(v)) {}
  DefaultsValue(DefaultsData v) : storage_(std::move(v)) {}
  DefaultsValue(DefaultsArray v) : storage_(std::move(v)) {}
  DefaultsValue(DefaultsDictionary v) : storage_(std::move(v)) {}

  static DefaultsValue data(std::vector<uint8_t> bytes) { return DefaultsData{std::move(bytes)}; }
  static DefaultsValue data(const std::string& bytes) {
    return DefaultsData{std::vector<uint8_t>(bytes.begin(), bytes.end())};
  }

  bool isBool() const { return std::holds_alternative<bool>(storage_); }
  bool isInteger() const { return std::holds_alternative<int64_t>(storage_); }
  bool isReal() const { return std::holds_alternative<double>(storage_); }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isString() const { return std::holds_alternative<std::string>(storage_); }
  bool isData() const { return std::holds_alternative<DefaultsData>(storage_); }
  bool isArray() const { return std::holds_alternative<DefaultsArray>(storage_); }
  bool isDictionary() const { return std::holds_alternative<DefaultsDictionary>(storage_); }

  // Typed access; nullptr when the value holds another type.
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const int64_t* asInteger() const { return std::get_if<int64_t>(&storage_); }
  const double* asReal() const { return std::get_if<double>(&storage_); }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const DefaultsData* asData() const { return std::get_if<DefaultsData>(&storage_); }
  const DefaultsArray* asArray() const { return std::get_if<DefaultsArray>(&storage_); }
  const DefaultsDictionary* asDictionary() const {
    return std::get_if<DefaultsDictionary>(&storage_);
  }
  // A number as a real (integers convert); nullopt for other types.
  std::optional<double> numberValue() const;
  // Data bytes as text (for records stored as JSON data); nullopt for other types.
  std::optional<std::string> dataText() const;

  // The loose readings behind UserDefaults' typed reads. A Boolean counts as
  // the number 1 or 0. Numeric strings are read only when the whole text
  // (surrounding white space aside) is a decimal number.
  bool boolValue() const;  // Boolean; number non-zero; "YES"/"true"/"1" in any case
  int64_t integerValue()
      const;  // numbers (reals truncated toward zero, clamped), numeric strings; else 0
  double doubleValue() const;  // numbers, numeric strings; else 0
  std::optional<std::string> stringValue()
      const;  // strings; numbers as shortest text, a Boolean as "1"/"0"

  const Storage& storage() const { return storage_; }
  bool operator==(const DefaultsValue& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

class DefaultsDomainFile;  // the shared, file-backed contents of one domain

class UserDefaults {
 public:
  static constexpr const char* kStandardDomain = bundle_info::kBundleIdentifier;

  // The standard domain's object (one per process).
  static std::shared_ptr<UserDefaults> standard();
  // A named suite; nullptr when the name is not a safe file name (letters,
  // digits, ".", "_", "-"; not "." or ".."; at most 200 characters), with a
  // log line. Each call gives a new object; objects of one suite share their
  // stored values (registered defaults stay with each object). The standard
  // domain's own name gives the standard object itself.
  static std::shared_ptr<UserDefaults> suite(const std::string& suiteName);

  // Whether a name may name a domain file (the rule above).
  static bool isValidDomainName(const std::string& name);

  // The folder holding the domain files ($XDG_CONFIG_HOME/tessellon/defaults).
  static std::string storageDirectory();

  const std::string& domainName() const { return domain_; }
  // True only for the object standard() returns.
  bool isStandard() const;

  // Registered defaults: memory only, consulted after stored values, never
  // written. Later registrations add to (and override) earlier ones.
  void registerDefaults(const DefaultsDictionary& values);

  // The stored value, else the registered one.
  std::optional<DefaultsValue> object(const std::string& key) const;
  // True when the key has a stored value (registered values do not count).
  bool hasStoredValue(const std::string& key) const;

  // Typed reads with the usual fallbacks: a missing key reads as the registered
  // default, else the type's zero value. A stored value of another type does
  // not fall back; it reads through DefaultsValue's loose readings below.
  bool boolForKey(const std::string& key) const;  // Boolean, number (non-zero), "YES"/"true"/"1"
  int64_t integerForKey(
      const std::string& key) const;                  // numbers (reals truncated), numeric strings
  double doubleForKey(const std::string& key) const;  // numbers, numeric strings
  std::optional<std::string> stringForKey(
      const std::string& key) const;  // strings, numbers as text
  std::optional<DefaultsArray> arrayForKey(const std::string& key) const;
  std::optional<DefaultsDictionary> dictionaryForKey(const std::string& key) const;
  std::optional<DefaultsData> dataForKey(const std::string& key) const;

  // Writes replace the domain file atomically. A value JSON cannot hold (a
  // non-finite real, text that is not UTF-8) is refused with a log line and
  // the stored value stays. When the file cannot be written the change still
  // reads back in this process, and a log line says so.
  void set(const std::string& key, const DefaultsValue& value);
  // Values that belong together, written in one replacement of the file, so
  // that a crash or kill never leaves some of them written and others not.
  // When one cannot be stored none is, with a log line.
  void setValues(const DefaultsDictionary& values);
  void removeObject(const std::string& key);

  // Whole stored domains by name (the standard domain or a suite name; other
  // names are refused with a log line). nullopt when nothing is stored there.
  std::optional<DefaultsDictionary> persistentDomain(const std::string& name) const;
  void setPersistentDomain(const DefaultsDictionary& values, const std::string& name);
  void removePersistentDomain(const std::string& name);

  // Every stored key and value of this domain (registered values excluded).
  DefaultsDictionary dictionaryRepresentation() const;

  // Use standard() or suite(). A name that suite() would refuse gives an
  // object whose values live in memory only (with a log line).
  explicit UserDefaults(std::string domain);

  // Drops what this process holds of every domain (stored values read from
  // disk, unsaved changes) and the standard object's registered defaults, so
  // the next read goes to the files as in a fresh process. Tests only.
  static void resetProcessCacheForTesting();

 private:
  std::optional<DefaultsValue> registeredValue(const std::string& key) const;

  std::string domain_;
  std::shared_ptr<DefaultsDomainFile> file_;
  DefaultsDictionary registered_;
  mutable std::mutex registeredMutex_;
  bool standard_ = false;
};

}  // namespace tessellon
