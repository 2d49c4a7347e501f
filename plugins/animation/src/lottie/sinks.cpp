/*
 * Drives a stack of sinks with JSON events, so that a document becomes typed values without first
 * being built as a whole tree. Each event passes the limit checks, then goes to the sink on top,
 * whose returned step decides whether that sink stays, is popped, or hands over to a child. The
 * skip, tree and recorder sinks take one whole value each by tracking how many containers they
 * have open, and the scalar converters accept or refuse a single event. Recorded events can later
 * be played through a fresh reader. A failure is returned as a value and ends the read.
 */
#include "lottie/sinks.hpp"

#include <limits>

#include <fmt/format.h>

namespace varkel_plugin_animation::lottie::sinks {

using varkel_base::json::Json;

std::string_view describe(const Event& event) {
  switch (event.kind) {
    case EventKind::Null: return "null";
    case EventKind::Bool: return "a boolean";
    case EventKind::Integer:
    case EventKind::Unsigned: return "an integer";
    case EventKind::Float: return "a floating-point number";
    case EventKind::String: return "a string";
    case EventKind::Key: return "a key";
    case EventKind::StartObject:
    case EventKind::EndObject: return "an object";
    case EventKind::StartArray:
    case EventKind::EndArray: return "an array";
  }
  // Reached only if kind holds none of the named enumerators; with no default above, a compiler
  // can warn when a new one is left out.
  return "a value";
}

Failure wrong_type(const Event& event, std::string_view expected) {
  return {ReadError::Kind::WrongType, fmt::format("invalid type: found {}, expected {}", describe(event), expected)};
}

// The depth is the number of containers already open around the root's value, so a replayed value
// meets the nesting limits where it really stands.
EventReader::EventReader(std::unique_ptr<Sink> root, std::size_t depth, bool count_keyframes)
    : count_keyframes_(count_keyframes) {
  stack_.push_back(std::move(root));
  context_.depth = depth;
}

// Called once per event, before the delivery loop, so an event handed on to a child is not counted
// twice. For "k":[{},{}] the array is marked 2 and each object directly in it adds one keyframe.
// In "k":[[{}]] the inner array is marked 1, so its object is not counted.
std::optional<Failure> EventReader::count(const Event& event) {
  switch (event.kind) {
    case EventKind::Key:
      last_key_is_k_ = event.text == "k";
      return std::nullopt;
    case EventKind::StartObject:
      if (!containers_.empty() && containers_.back() == 2 && ++keyframes_ > kMaxKeyframes) {
        return Failure{ReadError::Kind::TooManyKeyframes, fmt::format("too many keyframes (limit {})", kMaxKeyframes)};
      }
      containers_.push_back(0);
      break;
    case EventKind::StartArray: {
      const bool under_k = last_key_is_k_ && !containers_.empty() && containers_.back() == 0;
      containers_.push_back(under_k ? 2 : 1);
      break;
    }
    case EventKind::EndObject:
    case EventKind::EndArray: containers_.pop_back(); break;
    default: break;
  }
  // Only the event right after the key may see the flag; otherwise the array in "k":5,"x":[ would
  // pass for one under "k".
  last_key_is_k_ = false;
  return std::nullopt;
}

std::optional<Failure> EventReader::feed(const Event& event) {
  // The stack empties when the root sink is done, so one reader takes exactly one value.
  if (stack_.empty()) return Failure{ReadError::Kind::Syntax, "characters after the root value"};
  if (count_keyframes_) {
    if (auto failure = count(event)) return failure;
  }
  const bool opens = event.kind == EventKind::StartObject || event.kind == EventKind::StartArray;
  const bool closes = event.kind == EventKind::EndObject || event.kind == EventKind::EndArray;
  // Goes round again only for Forward and Replace, which offer the same event to the new top sink.
  for (;;) {
    Sink& sink = *stack_.back();
    if (opens) {
      const std::size_t depth = context_.depth + 1;
      if (depth > kMaxAnyDepth || (depth > kMaxReadDepth && !sink.skipping())) {
        return Failure{ReadError::Kind::TooDeep, "nesting too deep"};
      }
    }
    // A close lowers the depth before the sink sees it and an open raises it afterwards, so both
    // ends of a container are taken at the same depth: 0 for the outermost when the reader started
    // at 0.
    if (closes) --context_.depth;
    if (count_keyframes_ && sink.keeping() && !closes && event.kind != EventKind::Key && ++kept_values_ > kMaxKeptValues) {
      return Failure{ReadError::Kind::TooManyValues, fmt::format("too many keyframe values (limit {})", kMaxKeptValues)};
    }
    Step step = sink.take(event, context_);
    switch (step.kind) {
      case Step::Kind::More: break;
      // This destroys the sink, so the reference to it must not be used past this point.
      case Step::Kind::Done: stack_.pop_back(); break;
      case Step::Kind::Push: stack_.push_back(std::move(step.child)); break;
      case Step::Kind::Forward:
      case Step::Kind::Replace:
        // The child reads this event itself: undo what it did to the depth and deliver again.
        if (closes) ++context_.depth;
        if (step.kind == Step::Kind::Replace) stack_.pop_back();
        stack_.push_back(std::move(step.child));
        continue;
      case Step::Kind::Fail: return std::move(step.failure);
    }
    if (opens) ++context_.depth;
    return std::nullopt;
  }
}

// A scalar outside any container ends the value at once; otherwise the close that brings the depth
// back to 0 does.
Step SkipSink::take(const Event& event, const Context&) {
  switch (event.kind) {
    case EventKind::StartObject:
    case EventKind::StartArray: ++depth_; return Step::more();
    case EventKind::EndObject:
    case EventKind::EndArray: --depth_; break;
    case EventKind::Key: return Step::more();
    default: break;
  }
  return depth_ == 0 ? Step::done() : Step::more();
}

// Stores the value and returns where it now lives, so that a container can be filled in place. The
// pointers in open_ stay valid because only the innermost container grows, and the children it may
// move by then are closed.
Json* JsonSink::place(Json value) {
  if (open_.empty()) {
    *out_ = std::move(value);
    return out_;
  }
  Json& container = *open_.back();
  if (container.is_array()) {
    container.push_back(std::move(value));
    return &container.back();
  }
  // A repeated key overwrites the earlier value, so the last one wins.
  Json& slot = container[key_];
  slot = std::move(value);
  return &slot;
}

Step JsonSink::take(const Event& event, const Context&) {
  switch (event.kind) {
    case EventKind::Null: place(nullptr); break;
    case EventKind::Bool: place(event.boolean); break;
    case EventKind::Integer: place(event.integer); break;
    case EventKind::Unsigned: place(event.unsigned_integer); break;
    case EventKind::Float: place(event.number); break;
    case EventKind::String: place(event.text); break;
    // One key is enough at any nesting: the next event uses it up before an inner object can set
    // another.
    case EventKind::Key: key_ = event.text; return Step::more();
    case EventKind::StartObject: open_.push_back(place(Json::object())); return Step::more();
    case EventKind::StartArray: open_.push_back(place(Json::array())); return Step::more();
    case EventKind::EndObject:
    case EventKind::EndArray: open_.pop_back(); break;
  }
  return open_.empty() ? Step::done() : Step::more();
}

Step EventRecorder::take(const Event& event, const Context&) {
  // Stored before the depth check so that the closing event is kept too and the recording replays
  // as a complete value.
  out_->push_back(event);
  switch (event.kind) {
    case EventKind::StartObject:
    case EventKind::StartArray: ++depth_; return Step::more();
    case EventKind::EndObject:
    case EventKind::EndArray: --depth_; break;
    case EventKind::Key: return Step::more();
    default: break;
  }
  return depth_ == 0 ? Step::done() : Step::more();
}

std::optional<Failure> replay(std::unique_ptr<Sink> sink, std::span<const Event> events, std::size_t depth) {
  // The events were counted and depth-checked when they were recorded.
  EventReader reader(std::move(sink), depth, false);
  // Stops at the first failure. Events left over after the sink has finished are refused by feed
  // as a syntax error.
  for (const Event& event : events) {
    if (auto failure = reader.feed(event)) return failure;
  }
  return std::nullopt;
}

std::optional<Failure> Scalar::convert(const Event& event, std::string* out) {
  if (event.kind != EventKind::String) return wrong_type(event, "a string");
  *out = event.text;
  return std::nullopt;
}

// Integers are accepted as well, rounded where a float cannot hold them: 16777217 becomes
// 16777216.
std::optional<Failure> Scalar::convert(const Event& event, float* out) {
  switch (event.kind) {
    case EventKind::Integer: *out = static_cast<float>(event.integer); return std::nullopt;
    case EventKind::Unsigned: *out = static_cast<float>(event.unsigned_integer); return std::nullopt;
    case EventKind::Float: *out = static_cast<float>(event.number); return std::nullopt;
    default: return wrong_type(event, "a number");
  }
}

std::optional<Failure> Scalar::convert(const Event& event, std::int32_t* out) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (event.kind == EventKind::Integer) {
    // Integer events are negative, so only the lower bound can be crossed: -2147483648 passes,
    // -2147483649 does not.
    if (event.integer < kMin) {
      return Failure{ReadError::Kind::OutOfRange, fmt::format("integer {} out of range for i32", event.integer)};
    }
    *out = static_cast<std::int32_t>(event.integer);
    return std::nullopt;
  }
  if (event.kind == EventKind::Unsigned) {
    if (event.unsigned_integer > static_cast<std::uint64_t>(kMax)) {
      return Failure{ReadError::Kind::OutOfRange,
                     fmt::format("integer {} out of range for i32", event.unsigned_integer)};
    }
    *out = static_cast<std::int32_t>(event.unsigned_integer);
    return std::nullopt;
  }
  // Floats end here even when whole, so 3.0 is refused rather than truncated.
  return wrong_type(event, "an integer");
}

std::optional<Failure> Scalar::convert(const Event& event, std::uint32_t* out) {
  // A negative number is still an integer, so -1 is reported as out of range and not as a wrong
  // type.
  if (event.kind == EventKind::Integer) {
    return Failure{ReadError::Kind::OutOfRange, fmt::format("integer {} out of range for u32", event.integer)};
  }
  if (event.kind == EventKind::Unsigned) {
    if (event.unsigned_integer > std::numeric_limits<std::uint32_t>::max()) {
      return Failure{ReadError::Kind::OutOfRange,
                     fmt::format("integer {} out of range for u32", event.unsigned_integer)};
    }
    *out = static_cast<std::uint32_t>(event.unsigned_integer);
    return std::nullopt;
  }
  return wrong_type(event, "an unsigned integer");
}

std::optional<Failure> Scalar::convert(const Event& event, bool* out) {
  if (event.kind != EventKind::Bool) return wrong_type(event, "a boolean");
  *out = event.boolean;
  return std::nullopt;
}

}  // namespace varkel_plugin_animation::lottie::sinks
