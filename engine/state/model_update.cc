#include "engine/state/model_update.hh"

#include <limits>

#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "server/records/watched_record.hh"
#include "server/wire_names.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("engine.model_update");

namespace engine {

namespace {

namespace key = server::wire::key;
using vimo::json::Array;
using vimo::json::Object;

[[noreturn]] void refuse(const std::string& name, const char* wanted) {
  throw vimo::Error(vimo::format_string("model update: %s is not %s", name, wanted));
}

const boost::any* member(const Object& object, const std::string& name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &found->second;
}

const Object& as_object(const boost::any& value, const std::string& name) {
  const auto* object = boost::any_cast<Object>(&value);
  if (!object) refuse(name, "an object");
  return *object;
}

boost::optional<std::string> text(const Object& object, const std::string& name) {
  const boost::any* value = member(object, name);
  if (!value) return boost::none;
  const auto* t = boost::any_cast<std::string>(value);
  if (!t) refuse(name, "a text");
  return *t;
}

// Absent: unchanged; null: cleared; a text: set.
boost::optional<boost::optional<std::string>> clearable_text(const Object& object,
                                                             const std::string& name) {
  const boost::any* value = member(object, name);
  if (!value) return boost::none;
  if (boost::any_cast<vimo::json::Null>(value)) return boost::optional<std::string>();
  const auto* t = boost::any_cast<std::string>(value);
  if (!t) refuse(name, "a text or null");
  return boost::optional<std::string>(*t);
}

bool flag(const Object& object, const std::string& name) {
  const boost::any* value = member(object, name);
  if (!value) return false;
  const auto* b = boost::any_cast<bool>(value);
  if (!b) refuse(name, "true or false");
  return *b;
}

boost::optional<std::int64_t> integer(const Object& object, const std::string& name) {
  const boost::any* value = member(object, name);
  if (!value) return boost::none;
  const auto* n = boost::any_cast<std::int64_t>(value);
  if (!n) refuse(name, "an integer");
  return *n;
}

template <class R>
boost::optional<std::vector<R>> list(const Object& object, const std::string& name,
                                     R (*read)(const Object&)) {
  const boost::any* value = member(object, name);
  if (!value) return boost::none;
  const auto* items = boost::any_cast<Array>(value);
  if (!items) refuse(name, "a list");
  std::vector<R> result;
  for (const boost::any& item : *items) result.push_back(read(as_object(item, name)));
  return result;
}

DeviceUpdate read_device(const Object& object) {
  DeviceUpdate update;
  update.attribute_a = clearable_text(object, key::text_1);
  update.attribute_b = clearable_text(object, key::text_2);
  update.name = text(object, key::name);
  if (auto id = text(object, key::id)) {
    try {
      update.id = vimo::UUID(*id);
    } catch (const std::exception&) {
      refuse(key::id, "a device identifier");
    }
  }
  update.removed = flag(object, key::removed);
  return update;
}

ContactUpdate read_contact(const Object& object) {
  ContactUpdate update;
  update.key = text(object, key::first);
  update.value = text(object, key::second);
  update.removed = flag(object, key::removed);
  return update;
}

AccountUpdate read_account(const Object& object) {
  AccountUpdate update;
  update.text_a = text(object, key::first_text);
  update.text_b = text(object, key::second_text);
  if (auto kind = text(object, key::kind))
    update.number = static_cast<std::uint32_t>(server::parse_watched_record_kind(*kind));
  update.amount_a = integer(object, key::first_count);
  update.amount_b = integer(object, key::second_count);
  return update;
}

std::ostream& operator<<(std::ostream& out, const boost::optional<std::string>& value) {
  return out << (value ? *value : std::string("(cleared)"));
}

template <class T>
void print_field(std::ostream& out, bool& first, const char* name,
                 const boost::optional<T>& value) {
  if (!value) return;
  out << (first ? "" : ", ") << name << "=" << *value;
  first = false;
}

}  // namespace

ModelUpdate ModelUpdate::read(const boost::any& payload) {
  const Object& object = as_object(payload, "the payload");
  ModelUpdate update;
  update.devices = list<DeviceUpdate>(object, key::devices, read_device);
  update.contacts = list<ContactUpdate>(object, key::contact_updates, read_contact);
  if (const boost::any* account = member(object, key::account))
    update.account = read_account(as_object(*account, key::account));
  return update;
}

void ModelUpdate::print(std::ostream& out) const {
  out << "ModelUpdate(";
  if (devices) out << devices->size() << " devices ";
  if (contacts) out << contacts->size() << " contacts ";
  if (account) out << *account;
  out << ")";
}

void DeviceUpdate::print(std::ostream& out) const {
  bool first = true;
  out << "DeviceUpdate(";
  print_field(out, first, "id", id);
  print_field(out, first, "name", name);
  print_field(out, first, "attribute_a", attribute_a);
  print_field(out, first, "attribute_b", attribute_b);
  out << (first ? "" : ", ") << "removed=" << removed << ")";
}

void ContactUpdate::print(std::ostream& out) const {
  bool first = true;
  out << "ContactUpdate(";
  print_field(out, first, "key", key);
  print_field(out, first, "value", value);
  out << (first ? "" : ", ") << "removed=" << removed << ")";
}

void AccountUpdate::print(std::ostream& out) const {
  bool first = true;
  out << "AccountUpdate(";
  print_field(out, first, "text_a", text_a);
  print_field(out, first, "text_b", text_b);
  print_field(out, first, "number", number);
  print_field(out, first, "amount_a", amount_a);
  print_field(out, first, "amount_b", amount_b);
  out << ")";
}

void AccountUpdate::apply(Account& account) const {
  if (text_a) account.text_a.set(*text_a);
  if (text_b) account.text_b.set(*text_b);
  if (number) account.number.set(*number);
  if (amount_a) account.amount_a.set(*amount_a);
  if (amount_b) account.amount_b.set(*amount_b);
}

void apply_device_updates(ObservedMap<vimo::UUID, server::Device, DeviceKey>& set,
                          const std::vector<DeviceUpdate>& updates) {
  for (const DeviceUpdate& update : updates) {
    if (!update.id) throw vimo::Error(vimo::format_string(texts::update_without_key, "device"));
    auto found = set.entries.find(*update.id);
    if (found != set.entries.end()) {
      if (update.removed) {
        set.erase(found);
        continue;
      }
      server::Device& device = found->second;
      if (update.name) device.name.set(*update.name);
      if (update.attribute_b) device.text_2 = *update.attribute_b;
      if (update.attribute_a) device.text_1 = *update.attribute_a;
      continue;
    }
    if (update.removed) {
      VIMO_LOG(2, "removal of unknown device %s ignored", *update.id);
      continue;
    }
    server::Device device;
    device.id = *update.id;
    if (update.name) device.name.set(*update.name);
    if (update.attribute_a) device.text_1 = *update.attribute_a;
    if (update.attribute_b) device.text_2 = *update.attribute_b;
    auto inserted = set.insert(device);
    set.added(inserted->second);
    set.changed();
  }
}

void apply_contact_updates(ObservableSet<ContactEntry, std::string>& set,
                           const std::vector<ContactUpdate>& updates) {
  for (const ContactUpdate& update : updates) {
    if (!update.key) throw vimo::Error(vimo::format_string(texts::update_without_key, "contact"));
    auto found = set.entries.find(*update.key);
    if (found != set.entries.end()) {
      if (update.removed) {
        set.erase(found);
        continue;
      }
      if (update.value) found->second.value = *update.value;
      continue;
    }
    if (update.removed) {
      VIMO_LOG(2, "removal of unknown contact %s ignored", *update.key);
      continue;
    }
    auto inserted = set.insert(ContactEntry{*update.key, update.value.value_or("")});
    set.added(inserted->second);
    set.changed();
  }
}

}  // namespace engine
