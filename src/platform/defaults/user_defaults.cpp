// UserDefaults: the standard domain and named suites over shared domain
// files, registered defaults in memory, and the typed reads with their
// fallbacks.
#include "platform/defaults/user_defaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/log.h"
#include "platform/defaults/defaults_codec.h"
#include "platform/defaults/defaults_file.h"

namespace tessellon {
namespace {

// Counted in bytes. It leaves room under the usual 255-byte limit on file names for endings such
// as ".json.damaged-" and a time.
constexpr size_t kMaxDomainNameLength = 200;
// What a log line says about a refused domain or suite name.
constexpr const char* kDomainNameRule =
    " (only letters, digits, \".\", \"_\" and \"-\"; not \".\" or \"..\")";

// A name as it can be shown in a log line, whatever bytes it holds.
std::string shownText(const std::string& text) {
  // Dumping as a JSON string quotes the text and escapes line breaks and control characters, so a
  // name stays on one log line. The replace handler substitutes invalid UTF-8, where the default
  // handler would throw.
  return json::Json(text).dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

// Gives an absolute path or an empty string. A HOME that is missing or relative is passed over for
// the effective user's entry in the password database.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // getpwuid_r returns 0 even when the user has no entry, so found must be tested too. pw_dir
  // points into buf; returning it as a std::string copies it before buf goes away.
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// Turns the codec's exception into a logged false, so that callers can drop a write before the
// domain file is touched.
bool checkStorable(const DefaultsValue& value, const std::string& key, const std::string& domain) {
  try {
    defaults_codec::requireStorable(key, value);
    return true;
  } catch (const json::EncodeError& e) {
    logLine("Defaults: refused to store " + shownText(key) + " in the domain " + domain + ": " +
            e.what() + " cannot be written");
    return false;
  }
}

// The shared file of a domain named from outside, or nullptr (logged).
std::shared_ptr<DefaultsDomainFile> namedDomainFile(const std::string& name) {
  // forDomain expects a name that has already been checked, so the test has to come before the
  // call.
  if (!UserDefaults::isValidDomainName(name)) {
    logLine("Defaults: refused the domain name " + shownText(name) + kDomainNameRule);
    return nullptr;
  }
  return DefaultsDomainFile::forDomain(name);
}

}  // namespace

bool UserDefaults::isValidDomainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxDomainNameLength || name == "." || name == "..")
    return false;
  for (char c : name) {
    // Plain ASCII ranges keep the answer independent of the locale, and a slash fails them, so a
    // valid name cannot lead into another folder.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Returns an empty string when neither variable nor the password database gives an absolute base.
// A base of "/cfg//" gives "/cfg/tessellon/defaults".
std::string UserDefaults::storageDirectory() {
  std::string base;
  // XDG_CONFIG_HOME counts only as an absolute path; a relative one is ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (std::string home = homeFolder(); !home.empty()) {
    base = home + "/.config";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A base of "/" is emptied so that the result starts with one slash, not two.
  if (base == "/") base.clear();
  return base + "/tessellon/defaults";
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  // The language runs this initializer once even when threads race to it, and standard_ is set
  // before any caller can get the pointer, so isStandard needs no lock.
  static const std::shared_ptr<UserDefaults> instance = [] {
    auto defaults = std::make_shared<UserDefaults>(kStandardDomain);
    defaults->standard_ = true;
    return defaults;
  }();
  return instance;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& suiteName) {
  // A suite named like the standard domain would read and write the same file;
  // handing out the standard object keeps "is it the standard one" truthful.
  if (suiteName == kStandardDomain) return standard();
  if (!isValidDomainName(suiteName)) {
    logLine("Defaults: refused the suite name " + shownText(suiteName) + kDomainNameRule);
    return nullptr;
  }
  return std::make_shared<UserDefaults>(suiteName);
}

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) {
  // Tests the member, because the parameter has already been moved from.
  if (isValidDomainName(domain_)) {
    file_ = DefaultsDomainFile::forDomain(domain_);
  } else {
    logLine("Defaults: the domain name " + shownText(domain_) +
            " cannot name a file; its values live in memory for this run only");
    // Built directly rather than through forDomain, so two objects with the same refused name do
    // not share values.
    file_ = std::make_shared<DefaultsDomainFile>(domain_, false);
  }
}

// Existing objects stay usable, since they keep their file_. Defaults registered on suite objects
// are not cleared, only those of the standard one.
void UserDefaults::resetProcessCacheForTesting() {
  DefaultsDomainFile::forgetAllForTesting();
  auto defaults = standard();
  std::lock_guard lock(defaults->registeredMutex_);
  defaults->registered_.clear();
}

bool UserDefaults::isStandard() const { return standard_; }

// Merges key by key: registering a=1, b=2 and then b=3 leaves a=1, b=3. Values are not checked for
// storability, as they never reach a file.
void UserDefaults::registerDefaults(const DefaultsDictionary& values) {
  std::lock_guard lock(registeredMutex_);
  for (const auto& [key, value] : values) registered_[key] = value;
}

// Returns a copy made under the lock, because another thread may replace the entry as soon as the
// lock is released.
std::optional<DefaultsValue> UserDefaults::registeredValue(const std::string& key) const {
  std::lock_guard lock(registeredMutex_);
  auto it = registered_.find(key);
  if (it == registered_.end()) return std::nullopt;
  return it->second;
}

// Presence decides, not the value: a stored false or 0 still hides a registered default.
std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const {
  if (auto stored = file_->value(key)) return stored;
  return registeredValue(key);
}

bool UserDefaults::hasStoredValue(const std::string& key) const {
  return file_->value(key).has_value();
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto value = object(key);
  return value && value->boolValue();
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto value = object(key);
  return value ? value->integerValue() : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto value = object(key);
  return value ? value->doubleValue() : 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto value = object(key);
  return value ? value->stringValue() : std::nullopt;
}

// Arrays, dictionaries and data have no loose reading. A stored value of another type gives
// nullopt, even when a registered default of the right type exists, because object() has already
// chosen the stored one.
std::optional<DefaultsArray> UserDefaults::arrayForKey(const std::string& key) const {
  auto value = object(key);
  if (value && value->isArray()) return *value->asArray();
  return std::nullopt;
}

std::optional<DefaultsDictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
  auto value = object(key);
  if (value && value->isDictionary()) return *value->asDictionary();
  return std::nullopt;
}

std::optional<DefaultsData> UserDefaults::dataForKey(const std::string& key) const {
  auto value = object(key);
  if (value && value->isData()) return *value->asData();
  return std::nullopt;
}

void UserDefaults::set(const std::string& key, const DefaultsValue& value) {
  if (!checkStorable(value, key, domain_)) return;
  file_->set(key, value);
}

void UserDefaults::setValues(const DefaultsDictionary& values) {
  // Every value is checked before the file is touched, so one refused value leaves the whole batch
  // unwritten.
  for (const auto& [key, value] : values)
    if (!checkStorable(value, key, domain_)) return;
  file_->setValues(values);
}

// Removes only the stored value; a registered default for the key shows through again afterwards.
void UserDefaults::removeObject(const std::string& key) { file_->remove(key); }

std::optional<DefaultsDictionary> UserDefaults::persistentDomain(const std::string& name) const {
  auto file = namedDomainFile(name);
  if (!file) return std::nullopt;
  // The emptiness test and the result use the same copy, so a change made in between cannot make
  // them disagree. A domain that exists but holds no keys also reads as nullopt.
  auto contents = file->contents();
  if (contents.empty()) return std::nullopt;
  return contents;
}

// Unlike setValues, this drops stored keys that are absent from the new values. One refused value
// leaves the old domain as it was.
void UserDefaults::setPersistentDomain(const DefaultsDictionary& values, const std::string& name) {
  auto file = namedDomainFile(name);
  if (!file) return;
  for (const auto& [key, value] : values)
    if (!checkStorable(value, key, name)) return;
  file->replaceAll(values);
}

void UserDefaults::removePersistentDomain(const std::string& name) {
  // Erasing goes through the shared object, so live UserDefaults of that domain see it emptied
  // too, while their registered defaults remain.
  if (auto file = namedDomainFile(name)) file->erase();
}

DefaultsDictionary UserDefaults::dictionaryRepresentation() const { return file_->contents(); }

}  // namespace tessellon
