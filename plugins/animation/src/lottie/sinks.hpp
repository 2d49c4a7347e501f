#pragma once
// The streaming half of the reader: JSON arrives as events, and a stack of sinks, each reading
// one value, turns them into records as they come. A sink that has read its value is popped;
// one that meets a value it delegates pushes the sink for it. Shape items are the exception to
// a single pass: their keys are recorded as events until "ty" says what they are, then played
// into the record's sink.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_plugin_animation/lottie/read_error.hpp>

namespace varkel_plugin_animation::lottie::sinks {

enum class EventKind : std::uint8_t {
  Null, Bool, Integer, Unsigned, Float, String, Key, StartObject, EndObject, StartArray, EndArray,
};

// One event of nlohmann's SAX interface; Integer holds only negative numbers (non-negative
// integers arrive as Unsigned), Float every number with a fraction or an exponent.
struct Event {
  EventKind kind = EventKind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double number = 0.0;
  std::string text;  // String and Key
};

struct Failure {
  ReadError::Kind kind;
  std::string cause;
};

// "a string", "an object", ...: what a value was, for the wrong-type errors.
[[nodiscard]] std::string_view describe(const Event& event);
[[nodiscard]] Failure wrong_type(const Event& event, std::string_view expected);

struct Step;

// What a sink may need of the read around it.
struct Context {
  std::size_t depth = 0;  // of the containers open around the event being taken
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual Step take(const Event& event, const Context& context) = 0;
  // A skipping sink's values are passed over without the read-depth limit.
  [[nodiscard]] virtual bool skipping() const { return false; }
  // A keeping sink holds every value it takes as a generic tree, which costs tens of bytes a
  // number: those values are counted against kMaxKeptValues.
  [[nodiscard]] virtual bool keeping() const { return false; }
};

struct Step {
  enum class Kind : std::uint8_t {
    More,     // the event was taken; send the next one
    Done,     // the value is read, this event was its last
    Push,     // the event was taken; the child reads from the next one
    Forward,  // the child reads from this very event, then this sink goes on
    Replace,  // the child reads this value from this very event, in this sink's place
    Fail,
  };
  Kind kind = Kind::More;
  std::unique_ptr<Sink> child;
  std::optional<Failure> failure;

  static Step more() { return {}; }
  static Step done() { return {Kind::Done, nullptr, std::nullopt}; }
  static Step push(std::unique_ptr<Sink> child) { return {Kind::Push, std::move(child), std::nullopt}; }
  static Step forward(std::unique_ptr<Sink> child) { return {Kind::Forward, std::move(child), std::nullopt}; }
  static Step replace(std::unique_ptr<Sink> child) { return {Kind::Replace, std::move(child), std::nullopt}; }
  static Step fail(Failure failure) { return {Kind::Fail, nullptr, std::move(failure)}; }
};

// Feeds events to the sink stack, enforcing the nesting limits, counting keyframe-shaped
// objects (objects inside an array that is the value of a "k" key) and the values kept whole.
class EventReader {
 public:
  EventReader(std::unique_ptr<Sink> root, std::size_t depth, bool count_keyframes);

  [[nodiscard]] std::optional<Failure> feed(const Event& event);
  [[nodiscard]] bool finished() const { return stack_.empty(); }

 private:
  [[nodiscard]] std::optional<Failure> count(const Event& event);

  std::vector<std::unique_ptr<Sink>> stack_;
  Context context_;
  bool count_keyframes_;
  std::size_t keyframes_ = 0;
  std::size_t kept_values_ = 0;
  bool last_key_is_k_ = false;
  std::vector<std::uint8_t> containers_;  // 0 object, 1 array, 2 array under "k"
};

// Reads whatever value comes and keeps nothing.
class SkipSink final : public Sink {
 public:
  Step take(const Event& event, const Context& context) override;
  [[nodiscard]] bool skipping() const override { return true; }

 private:
  std::size_t depth_ = 0;
};

// Builds a generic JSON tree of one value.
class JsonSink final : public Sink {
 public:
  explicit JsonSink(varkel_base::json::Json* out) : out_(out) {}
  Step take(const Event& event, const Context& context) override;
  [[nodiscard]] bool keeping() const override { return true; }

 private:
  varkel_base::json::Json* place(varkel_base::json::Json value);

  varkel_base::json::Json* out_;
  std::vector<varkel_base::json::Json*> open_;
  std::string key_;
};

// Keeps one value's events, to be played again once what they are is known.
class EventRecorder final : public Sink {
 public:
  explicit EventRecorder(std::vector<Event>* out) : out_(out) {}
  Step take(const Event& event, const Context& context) override;

 private:
  std::vector<Event>* out_;
  std::size_t depth_ = 0;
};

// Plays recorded events into a sink, as a read starting at `depth`.
[[nodiscard]] std::optional<Failure> replay(std::unique_ptr<Sink> sink, std::span<const Event> events,
                                            std::size_t depth);

// Typed scalars; each converter says why an event is not one.
struct Scalar {
  static std::optional<Failure> convert(const Event& event, std::string* out);
  static std::optional<Failure> convert(const Event& event, float* out);
  static std::optional<Failure> convert(const Event& event, std::int32_t* out);
  static std::optional<Failure> convert(const Event& event, std::uint32_t* out);
  static std::optional<Failure> convert(const Event& event, bool* out);
};

template <class T>
class ScalarSink final : public Sink {
 public:
  explicit ScalarSink(T* out) : out_(out) {}
  Step take(const Event& event, const Context&) override {
    if (auto failure = Scalar::convert(event, out_)) return Step::fail(std::move(*failure));
    return Step::done();
  }

 private:
  T* out_;
};

// The sink that reads a T into *out; every reader of the schema has one (see reader.cpp).
template <class T>
std::unique_ptr<Sink> make_sink(T* out);

// null gives none; anything else is read as a T.
template <class T>
class OptionalSink final : public Sink {
 public:
  explicit OptionalSink(std::optional<T>* out) : out_(out) {}
  Step take(const Event& event, const Context&) override {
    if (event.kind == EventKind::Null) {
      out_->reset();
      return Step::done();
    }
    return Step::replace(make_sink(&out_->emplace()));
  }

 private:
  std::optional<T>* out_;
};

// A JSON array read element by element (null refuses it: an absent list is the empty one).
template <class T>
class ListSink final : public Sink {
 public:
  using ElementSink = std::unique_ptr<Sink> (*)(T&);
  ListSink(std::vector<T>* out, ElementSink element) : out_(out), element_(element) {}
  Step take(const Event& event, const Context&) override {
    if (!open_) {
      if (event.kind != EventKind::StartArray) return Step::fail(wrong_type(event, "an array"));
      open_ = true;
      return Step::more();
    }
    if (event.kind == EventKind::EndArray) return Step::done();
    return Step::forward(element_(out_->emplace_back()));
  }

 private:
  std::vector<T>* out_;
  ElementSink element_;
  bool open_ = false;
};

// One key of a record: its sink, and whether a missing key refuses the file. Defaults come
// from the record's own initialisers, optional fields are std::optional.
template <class R>
struct Field {
  std::string_view key;
  bool required = false;
  std::unique_ptr<Sink> (*sink)(R&);
};

template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
};

template <auto Member>
std::unique_ptr<Sink> member_sink(typename MemberOf<decltype(Member)>::Record& record) {
  return make_sink(&(record.*Member));
}

template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Record> required(std::string_view key) {
  return {key, true, &member_sink<Member>};
}

template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Record> read(std::string_view key) {
  return {key, false, &member_sink<Member>};
}

inline constexpr std::size_t kMaxFields = 32;

// A JSON object read as a record: known keys once each, other keys skipped, and the missing
// required ones reported in declared order when it closes.
template <class R>
class RecordSink final : public Sink {
 public:
  RecordSink(R* out, std::span<const Field<R>> fields) : out_(out), fields_(fields) {}
  Step take(const Event& event, const Context&) override {
    if (!open_) {
      if (event.kind != EventKind::StartObject) return Step::fail(wrong_type(event, "an object"));
      open_ = true;
      return Step::more();
    }
    if (event.kind == EventKind::Key) {
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].key != event.text) continue;
        if (seen_[i]) return Step::fail({ReadError::Kind::DuplicateField, "duplicate field `" + event.text + "`"});
        seen_[i] = true;
        return Step::push(fields_[i].sink(*out_));
      }
      return Step::push(std::make_unique<SkipSink>());
    }
    // The only other event an open object sends is its end.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].required && !seen_[i]) {
        return Step::fail({ReadError::Kind::MissingField, "missing field `" + std::string(fields_[i].key) + "`"});
      }
    }
    return Step::done();
  }

 private:
  R* out_;
  std::span<const Field<R>> fields_;
  std::array<bool, kMaxFields> seen_{};
  bool open_ = false;
};

}  // namespace varkel_plugin_animation::lottie::sinks
