#pragma once
// The hub's indexed containers of models: each stores the model itself in
// its node, so a model's address stays fixed for the hub's life.
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"

namespace vorn {

/// The index tags: by id (unique), by time (non-unique).
struct by_id {};
struct by_time {};

namespace detail {
template <class M, const QDateTime& (M::*Time)() const>
using ModelContainer = boost::multi_index::multi_index_container<
    M, boost::multi_index::indexed_by<
           boost::multi_index::ordered_unique<boost::multi_index::tag<by_id>, ModelId>,
           boost::multi_index::ordered_non_unique<
               boost::multi_index::tag<by_time>,
               boost::multi_index::const_mem_fun<M, const QDateTime&, Time>>>>;
}  // namespace detail

/// Users by id and by the time the interface last saw them active.
using UserContainer = detail::ModelContainer<UserModel, &UserModel::last_seen>;
/// Transactions by id and by their time.
using TransactionContainer = detail::ModelContainer<TransactionModel, &TransactionModel::time>;
/// Links by id and by their creation time.
using LinkContainer = detail::ModelContainer<LinkModel, &LinkModel::created>;

}  // namespace vorn
