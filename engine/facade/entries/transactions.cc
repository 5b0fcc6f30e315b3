// Reading the transactions and acting on one of them.
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/up_front_checks.hh"
#include "engine/machine/reception/received_names.hh"
#include "engine/run/engine.hh"
#include "engine/transactions/builtin_transaction.hh"
#include "engine/transactions/status_names.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.transactions");

namespace engine {
namespace api {

namespace {

Transaction& find(State& state, std::uint32_t id) {
  auto found = state.transactions.find(id);
  if (found == state.transactions.end())
    throw vimo::Error(vimo::format_string(texts::no_transaction, id));
  return *found->second;
}

template <class R>
const R& record_of(const Transaction& transaction, const char* kind) {
  const R* record = dynamic_cast<const R*>(transaction.record.get());
  if (!record) throw vimo::Error(vimo::format_string(texts::wrong_kind, transaction.id, kind));
  return *record;
}

// The transaction `id` the interface names; 0 is refused.
Transaction& given(State& state, std::uint32_t id) {
  detail::require(id != null_id(), texts::null_identifier);
  return find(state, id);
}

// Runs `operation` on the transaction `id`.
template <class F>
std::int32_t act(Engine* engine, const char* name, std::uint32_t id, F operation) {
  return run_named(engine, name, [id, operation](State& state) {
    operation(state, given(state, id));
    return status::ok;
  });
}

template <class F>
bool ask(Engine* engine, const char* name, std::uint32_t id, F question) {
  return run_named(
             engine, name,
             [id, question](State& state) { return static_cast<bool>(question(given(state, id))); })
      .value;
}

// Appends the records of every transaction whose record is an R, by id.
template <class Shown, class R, class F>
std::int32_t list_records(Engine* engine, const char* name, std::list<Shown>& out, F shown) {
  Result<std::list<Shown>> found = run_named(engine, name, [shown](State& state) {
    std::list<Shown> records;
    for (auto& [id, t] : state.transactions)
      if (auto* record = dynamic_cast<const R*>(t->record.get()))
        records.push_back(shown(state, id, *record, t->status));
    records.sort([](const Shown& a, const Shown& b) { return a.id < b.id; });
    return records;
  });
  out.splice(out.end(), found.value);
  return found.status;
}

}  // namespace

std::int32_t peer_transaction(Engine* engine, std::uint32_t id, PeerTransaction& out) {
  return run_into(engine, "peer transaction record", out, [id](State& state) {
    Transaction& t = given(state, id);
    return state.peer_transaction_record(
        t.id, record_of<server::PeerTransaction>(t, "peer transaction"), t.status);
  });
}

std::int32_t link_transaction(Engine* engine, std::uint32_t id, LinkTransaction& out) {
  return run_into(engine, "link transaction record", out, [id](State& state) {
    Transaction& t = given(state, id);
    return state.link_transaction_record(t.id, record_of<server::LinkTransaction>(t, "link"),
                                         t.status);
  });
}

std::int32_t peer_transactions(Engine* engine, std::list<PeerTransaction>& out) {
  return list_records<PeerTransaction, server::PeerTransaction>(
      engine, "peer transaction records", out,
      [](State& state, std::uint32_t id, const server::PeerTransaction& record,
         std::int32_t status) { return state.peer_transaction_record(id, record, status); });
}

std::int32_t link_transactions(Engine* engine, std::list<LinkTransaction>& out) {
  return list_records<LinkTransaction, server::LinkTransaction>(
      engine, "link transaction records", out,
      [](State& state, std::uint32_t id, const server::LinkTransaction& record,
         std::int32_t status) { return state.link_transaction_record(id, record, status); });
}

std::int32_t signal_transaction_first(Engine* engine, std::uint32_t id) {
  return act(engine, "signal transaction", id,
             [id](State& state, Transaction&) { state.signal_transaction(id, true); });
}

std::int32_t signal_transaction_second(Engine* engine, std::uint32_t id) {
  return act(engine, "signal transaction 2", id,
             [id](State& state, Transaction&) { state.signal_transaction(id, false); });
}

std::int32_t toggle_transaction(Engine* engine, std::uint32_t id, bool& paused) {
  return run_into(engine, "toggle transaction", paused, [id](State& state) {
    bool flag = !given(state, id).flag_barrier.opened();
    state.signal_transaction(id, flag);
    return flag;
  });
}

std::int32_t accept_transaction(Engine* engine, std::uint32_t id) {
  return act(engine, "accept transaction", id, [](State& state, Transaction& t) {
    // Refused at once, with the reason, rather than failing the reception.
    check_download_folder(state);
    t.accept();
  });
}

std::int32_t reject_transaction(Engine* engine, std::uint32_t id) {
  return act(engine, "reject transaction", id, [](State&, Transaction& t) { t.reject(); });
}

std::int32_t cancel_transaction(Engine* engine, std::uint32_t id) {
  return act(engine, "cancel transaction", id, [](State&, Transaction& t) { t.cancel(true); });
}

std::int32_t delete_link(Engine* engine, std::uint32_t id) {
  return act(engine, "delete link", id, [](State&, Transaction& t) { t.delete_link(); });
}

float transaction_progress(Engine* engine, std::uint32_t id) {
  return run_named(engine, "transaction progress",
                   [id](State& state) { return given(state, id).progress(); })
      .value;
}

bool transaction_is_final(Engine* engine, std::uint32_t id) {
  return ask(engine, "transaction is final", id, [](Transaction& t) { return t.is_final(); });
}

bool transaction_is_between_people(Engine* engine, std::uint32_t id) {
  return ask(engine, "transaction is peer", id, [](Transaction& t) {
    return dynamic_cast<const server::PeerTransaction*>(t.record.get()) != nullptr;
  });
}

bool transaction_is_link(Engine* engine, std::uint32_t id) {
  return ask(engine, "transaction is link", id, [](Transaction& t) {
    return dynamic_cast<const server::LinkTransaction*>(t.record.get()) != nullptr;
  });
}

bool transaction_is_paused(Engine* engine, std::uint32_t id) {
  return ask(engine, "transaction is paused", id,
             [](Transaction& t) { return t.flag_barrier.opened(); });
}

std::int32_t is_path_transaction(Engine* engine, std::uint32_t id) {
  return run_named(engine, "transaction of the built-in sender", [id](State& state) {
    return dynamic_cast<const BuiltinTransaction*>(&given(state, id)) ? status::ok : 0;
  });
}

std::int32_t control_path_transaction(Engine* engine, std::uint32_t id, bool flag) {
  return act(engine, "control the built-in sender's transaction", id,
             [flag](State&, Transaction& t) {
               auto* builtin = dynamic_cast<BuiltinTransaction*>(&t);
               if (!builtin) return;
               if (!flag) {
                 builtin->accept();
                 return;
               }
               std::vector<std::string> names, paths;
               builtin->list_files(names, paths);
               VIMO_LOG(3, "%s: %s files", t, names.size());
             });
}

const char* transaction_state_name(std::int32_t state) {
  const char* name = engine::status_name(state);
  return name ? name : "unknown";
}

Text received_name(const Text& name) { return machine::sanitized(name); }

}  // namespace api
}  // namespace engine
