// The document workloads measured side by side with Yjs: tools/yjs-oracle/compare.mjs runs
// the same workloads, with the same client ids and the same pseudo-random sequence, so that
// both libraries end in byte-identical documents. scripts/bench joins the two outputs.
//
//   crdt-compare <editing-traces dir> <board document from board.mjs>
//                <board document from board_text.mjs> <board document from board_team.mjs>
//                [only this workload]
//
// One line per measurement: "<workload> ms=<median> bytes=<encoded size> digest=<fnv1a>",
// then "board_text_memory held=<bytes>" and "board_team_memory held=<bytes>" for the
// documents that opened those boards and "memory <trace> held=<bytes>" for the document that
// replayed that trace.
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <crdt/doc.hpp>

// Every allocation of the process is counted, so that the bytes a document holds can be
// read as the difference in live bytes.
namespace {
std::int64_t g_live_bytes = 0;

void* counted_alloc(std::size_t size, std::size_t align) {
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size == 0 ? 1 : size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  g_live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  g_live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) { return counted_alloc(size, static_cast<std::size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return counted_alloc(size, static_cast<std::size_t>(align)); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

constexpr std::uint64_t kOps = 6000;
constexpr int kRuns = 5;
constexpr int kTraceRuns = 3;
// Parses timed per document; see parse_ms.
constexpr int kParseRuns = 7;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "crdt-compare: %s\n", message.c_str());
  std::exit(1);
}

template <typename T, typename E>
T must(std::expected<T, E> result, const char* what) {
  if (!result) fail(what);
  return std::move(*result);
}

template <typename E>
void must(std::expected<void, E> result, const char* what) {
  if (!result) fail(what);
}

// xorshift32, as compare.mjs computes it.
class Random {
 public:
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint32_t state_ = 2463534242U;
};

std::string letter(std::uint64_t i) { return std::string(1, static_cast<char>('a' + i % 26)); }

std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = 2166136261U;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 16777619U;
  return hash;
}

std::vector<std::uint8_t> encode(const crdt::Doc& doc) { return must(doc.read(), "read").encode_state_as_update(); }

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void report(const std::string& name, double ms, const std::vector<std::uint8_t>& encoded) {
  fmt::print("{} ms={:.3f} bytes={} digest={:08x}\n", name, ms, encoded.size(), fnv1a(encoded));
  std::fflush(stdout);
}

// A workload edits fresh documents and returns the one whose encoding is the result.
using Workload = std::function<crdt::Doc(Clock::time_point&)>;

// The one workload to run, when given.
std::string g_only;

// Every peer times a parse alike (tools/yjs-oracle/compare.mjs, tools/ywasm-oracle/compare.mjs):
// the same bytes parsed into a fresh document once untimed, then kParseRuns times back to back,
// each document freed after its parse; the median is reported.
double parse_ms(const std::vector<std::uint8_t>& encoded) {
  std::vector<double> times;
  for (int run = 0; run <= kParseRuns; ++run) {
    const Clock::time_point start = Clock::now();
    crdt::Doc parsed(99);
    must(parsed.apply_update(encoded), "parse");
    const double ms = elapsed_ms(start);
    if (run > 0) times.push_back(ms);
  }
  return median(std::move(times));
}

// Runs the workload once to warm up and `runs` times measured (from the start it marks),
// then measures encoding its result and parsing that encoding into a fresh document.
void measure(const std::string& name, const Workload& workload, int runs) {
  if (!g_only.empty() && name != g_only) return;
  std::vector<double> edit_times, encode_times;
  std::vector<std::uint8_t> encoded;
  for (int run = 0; run <= runs; ++run) {
    Clock::time_point start = Clock::now();
    crdt::Doc doc = workload(start);
    const double edit = elapsed_ms(start);
    start = Clock::now();
    encoded = encode(doc);
    const double enc = elapsed_ms(start);
    if (run == 0) continue;
    edit_times.push_back(edit);
    encode_times.push_back(enc);
  }
  report(name, median(edit_times), encoded);
  report(name + "_encode", median(encode_times), encoded);
  report(name + "_parse", parse_ms(encoded), encoded);
}

crdt::Doc append(Clock::time_point&) {
  crdt::Doc doc(1);
  crdt::Text text = must(doc.get_text("text"), "text");
  for (std::uint64_t i = 0; i < kOps; ++i) {
    auto txn = must(doc.transact(), "transact");
    must(text.insert(txn, i, letter(i)), "insert");
  }
  return doc;
}

crdt::Doc insert_random(Clock::time_point&) {
  Random random;
  crdt::Doc doc(1);
  crdt::Text text = must(doc.get_text("text"), "text");
  for (std::uint64_t i = 0; i < kOps; ++i) {
    auto txn = must(doc.transact(), "transact");
    must(text.insert(txn, random.below(i + 1), letter(i)), "insert");
  }
  return doc;
}

crdt::Doc delete_random(Clock::time_point& start) {
  Random random;
  crdt::Doc doc(1);
  crdt::Text text = must(doc.get_text("text"), "text");
  {
    std::string all;
    for (std::uint64_t i = 0; i < kOps; ++i) all += letter(i);
    auto txn = must(doc.transact(), "transact");
    must(text.insert(txn, 0, all), "insert");
  }
  start = Clock::now();
  for (std::uint64_t i = 0; i < kOps; ++i) {
    auto txn = must(doc.transact(), "transact");
    must(text.remove_range(txn, random.below(kOps - i), 1), "delete");
  }
  return doc;
}

crdt::Doc map_sets(bool distinct) {
  crdt::Doc doc(1);
  crdt::Map map = must(doc.get_map("map"), "map");
  for (std::uint64_t i = 0; i < kOps; ++i) {
    auto txn = must(doc.transact(), "transact");
    map.set(txn, distinct ? fmt::format("k{}", i) : std::string("k"), crdt::Any{static_cast<double>(i)});
  }
  return doc;
}

// Two users edit the same text concurrently, √N edits each between merges, √N rounds.
crdt::Doc conflicts(Clock::time_point&) {
  const auto rounds = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(kOps)));
  Random random;
  crdt::Doc a(1);
  crdt::Doc b(2);
  std::vector<crdt::Doc*> docs{&a, &b};
  std::vector<crdt::Text> texts{must(a.get_text("text"), "text"), must(b.get_text("text"), "text")};
  std::uint64_t written = 0;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    for (std::size_t user = 0; user < 2; ++user) {
      crdt::Doc& doc = *docs[user];
      for (std::uint64_t edit = 0; edit < rounds; ++edit) {
        auto txn = must(doc.transact(), "transact");
        const std::uint64_t length = texts[user].length(txn);
        if (length > 0 && random.below(3) == 0) {
          must(texts[user].remove_range(txn, random.below(length), 1), "delete");
        } else {
          must(texts[user].insert(txn, random.below(length + 1), letter(written++)), "insert");
        }
      }
    }
    const auto to_b = must(a.read(), "read").encode_state_as_update(must(b.read(), "read").state_vector());
    const auto to_a = must(b.read(), "read").encode_state_as_update(must(a.read(), "read").state_vector());
    must(b.apply_update(to_b), "merge");
    must(a.apply_update(to_a), "merge");
  }
  if (encode(a) != encode(b)) fail("conflicts: the two users did not converge");
  return a;
}

struct Patch {
  std::uint64_t position = 0;
  std::uint64_t deleted = 0;
  std::string inserted;
};

struct Trace {
  std::vector<std::vector<Patch>> txns;
  std::string end_content;
};

std::string gunzip(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + path.string());
  std::string out;
  char buffer[1 << 16];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  const bool ok = n == 0;
  gzclose(file);
  if (!ok) fail("cannot read " + path.string());
  return out;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + path.string());
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(file);
  return out;
}

// Positions in the traces count code points; they equal UTF-16 offsets while every character
// lies in the basic plane, which is checked here.
Trace load_trace(const std::filesystem::path& path) {
  const auto json = nlohmann::json::parse(gunzip(path));
  Trace trace;
  trace.end_content = json.at("endContent").get<std::string>();
  for (const auto& txn : json.at("txns")) {
    auto& patches = trace.txns.emplace_back();
    for (const auto& patch : txn.at("patches")) {
      auto text = patch.at(2).get<std::string>();
      if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) {
        fail(path.string() + ": characters beyond the basic plane are not supported");
      }
      patches.push_back(Patch{patch.at(0).get<std::uint64_t>(), patch.at(1).get<std::uint64_t>(), std::move(text)});
    }
  }
  return trace;
}

crdt::Doc replay(const Trace& trace) {
  crdt::Doc doc(1);
  crdt::Text text = must(doc.get_text("text"), "text");
  for (const auto& patches : trace.txns) {
    auto txn = must(doc.transact(), "transact");
    for (const auto& patch : patches) {
      if (patch.deleted > 0) must(text.remove_range(txn, patch.position, patch.deleted), "trace delete");
      if (!patch.inserted.empty()) must(text.insert(txn, patch.position, patch.inserted), "trace insert");
    }
  }
  return doc;
}

// A board's document parsed into a fresh document, then the bytes such a document holds:
// "<name>_memory held=<bytes>".
void open_board(const std::string& name, const std::vector<std::uint8_t>& update) {
  measure(name, [&](Clock::time_point& start) {
    crdt::Doc doc(99);
    start = Clock::now();
    must(doc.apply_update(update), name.c_str());
    return doc;
  }, kRuns);
  if (g_only.empty() || g_only == name + "_memory") {
    const std::int64_t before = g_live_bytes;
    crdt::Doc doc(99);
    must(doc.apply_update(update), name.c_str());
    fmt::print("{}_memory held={}\n", name, g_live_bytes - before);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    fail("usage: crdt-compare <editing-traces dir> <board document> <text board document> <team board document> [workload]");
  }
  const std::filesystem::path traces = argv[1];
  const std::vector<std::uint8_t> board = read_file(argv[2]);
  const std::vector<std::uint8_t> text_board = read_file(argv[3]);
  const std::vector<std::uint8_t> team_board = read_file(argv[4]);
  if (argc == 6) g_only = argv[5];

  measure("append", append, kRuns);
  measure("insert_random", insert_random, kRuns);
  measure("delete_random", delete_random, kRuns);
  measure("map_set_one_key", [](Clock::time_point&) { return map_sets(false); }, kRuns);
  measure("map_set_distinct_keys", [](Clock::time_point&) { return map_sets(true); }, kRuns);
  measure("conflicts", conflicts, kRuns);
  // Opening a board: its document as the peers wrote it, parsed into a fresh document.
  measure("board", [&](Clock::time_point& start) {
    crdt::Doc doc(1);
    start = Clock::now();
    must(doc.apply_update(board), "board");
    return doc;
  }, kRuns);
  // A board as users fill one: text boxes of structural text, two clients' edits merged.
  open_board("board_text", text_board);
  // A board a team filled over weeks: hundreds of clients, long texts edited in place.
  open_board("board_team", team_board);

  for (const char* name : {"automerge-paper", "seph-blog1", "rustcode"}) {
    if (!g_only.empty() && g_only != std::string("trace_") + name) continue;
    const Trace trace = load_trace(traces / (std::string(name) + ".json.gz"));
    const std::int64_t before = g_live_bytes;
    crdt::Doc doc = replay(trace);
    const std::int64_t held = g_live_bytes - before;
    crdt::Text text = must(doc.get_text("text"), "text");
    if (text.to_string(must(doc.read(), "read")) != trace.end_content) {
      fail(std::string(name) + ": the replay does not end in the trace's content");
    }
    measure(std::string("trace_") + name, [&](Clock::time_point&) { return replay(trace); }, kTraceRuns);
    fmt::print("memory {} held={}\n", name, held);
  }
}
