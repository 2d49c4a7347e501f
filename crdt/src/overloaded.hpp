#pragma once

namespace crdt {

// A visitor made of lambdas, one per alternative of a variant.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace crdt
