#pragma once
// The library's one error enum, with fixed English messages.
#include <cstdint>
#include <string_view>

namespace crdt {

enum class Error : std::uint8_t {
  UnexpectedEnd,
  IntegerOutOfRange,
  InvalidUtf8,
  UnknownAnyTag,
  NestingTooDeep,
  UnknownContent,
  UnknownTypeRef,
  InvalidJson,
  EmptyStruct,
  ClockOverflow,
  ClockBeyondDocument,
  InvalidReference,
  TrailingBytes,
  TooManyPending,
  TransactionBusy,
  TypeMismatch,
  IndexOutOfRange,
  InvalidPosition,
  TooManyClients,
};

[[nodiscard]] std::string_view message(Error error);

}  // namespace crdt
