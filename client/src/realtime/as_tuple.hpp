#pragma once
// An awaited operation gives its error with its results instead of throwing it.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace varkel_client::realtime {

inline constexpr auto kTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace varkel_client::realtime
