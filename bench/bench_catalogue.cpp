// Catalogue reading cost against a bare simdjson DOM parse of the same text.
// The document: 2,000 entries, each with its hero, background and package file records
// embedded and four renditions per image, about 6 MB.
//
// Both sides start from the same std::string, which keeps spare capacity for the parser's
// read-ahead (as a grown std::string usually does), so both parse its buffer in place.
// BM_PlainDomParse parses a padded copy made once outside the loop (the parse alone);
// BM_PlainDomParseOfString parses the std::string itself. BM_CatalogueReader counts reading and
// freeing the model; BM_CatalogueReaderOfView reads from a std::string_view, which costs the padded
// copy; BM_CatalogueReaderExcludingFree counts reading only; BM_CatalogueModelFree freeing only.
// BM_ReaderAgainstPlainParse alternates a plain parse and a read and reports their ratio: the
// figure to quote on a shared machine, where consecutive benchmarks see different loads.
// BM_ReadAndSort/N reads a document of N entries and sorts them as the list does (2,000, and
// 20,000, the most the list keeps), with the document's plain and gzip sizes as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <simdjson.h>

#include "catalogue/CatalogueReader.h"
#include "catalogue/WeeklyGamesLoader.h"
#include "server/Gzip.h"

namespace {

std::string fileRecord(int id, const std::string& stem, bool image) {
  const std::string hash = stem + "_" + std::to_string(id * 7919 % 100000) + "a1b2c3d4e5";
  const std::string stamp = "\"2024-0" + std::to_string(1 + id % 9) + "-1" + std::to_string(id % 10) +
                            "T0" + std::to_string(id % 10) + ":15:42.318Z\"";
  std::string s = "{\"id\":" + std::to_string(id) + ",\"attributes\":{\"name\":\"" + stem + ".png\"," +
                  "\"alternativeText\":null,\"caption\":null,";
  if (image) {
    s += "\"width\":1024,\"height\":1024,\"formats\":{";
    const char* names[] = {"thumbnail", "small", "medium", "large"};
    const int sizes[] = {156, 500, 750, 1000};
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::string(names[i]) + "_" + stem;
      s += std::string(i ? "," : "") + "\"" + names[i] + "\":{\"name\":\"" + n + ".png\",\"hash\":\"" + names[i] +
           "_" + hash + "\",\"ext\":\".png\",\"mime\":\"image/png\",\"path\":null,\"width\":" +
           std::to_string(sizes[i]) + ",\"height\":" + std::to_string(sizes[i]) + ",\"size\":" +
           std::to_string(sizes[i] / 3) + ".27,\"url\":\"/uploads/" + names[i] + "_" + hash + ".png\"}";
    }
    s += "},\"ext\":\".png\",\"mime\":\"image/png\",\"size\":512.84,";
  } else {
    s += "\"width\":null,\"height\":null,\"formats\":null,\"ext\":\".bundle\","
         "\"mime\":\"application/octet-stream\",\"size\":2048.5,";
  }
  s += "\"hash\":\"" + hash + "\",\"url\":\"/uploads/" + hash + (image ? ".png" : ".bundle") +
       "\",\"previewUrl\":null,\"provider\":\"local\",\"provider_metadata\":null,\"folderPath\":\"/1\"," +
       "\"createdAt\":" + stamp + ",\"updatedAt\":" + stamp + "}}";
  return s;
}

std::string makeDocument(int entries) {
  std::string doc = "{\"data\":[";
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    doc += std::string(i ? "," : "") + "{\"id\":" + n + ",\"attributes\":{\"Title\":\"Weekly game " + n +
           "\",\"assetName\":\"Hero" + n + "\",\"createdAt\":\"2024-01-02T10:00:00.000Z\"," +
           "\"updatedAt\":\"2024-01-03T11:00:00.000Z\",\"publishedAt\":\"2024-01-03T11:00:00.000Z\"," +
           "\"publishDate\":\"2024-0" + std::to_string(1 + i % 9) + "-0" + std::to_string(1 + i % 9) +
           "T12:00:00.000+02:00\",\"gameid\":\"game-" + n + "\",\"locale\":\"en\"," +
           "\"gg\":{\"data\":" + fileRecord(i * 3 + 1, "hero_" + n, true) + "}," +
           "\"bg\":{\"data\":" + fileRecord(i * 3 + 2, "background_" + n, true) + "}," +
           "\"ggPrefabAssetBundle\":{\"data\":" + fileRecord(i * 3 + 3, "package_" + n, false) + "}}}";
  }
  doc += "],\"meta\":{\"pagination\":{\"page\":1,\"pageSize\":2000,\"pageCount\":1,\"total\":" +
         std::to_string(entries) + "}}}";
  return doc;
}

const std::string& document() {
  static const std::string doc = [] {
    std::string text = makeDocument(2000);
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    return text;
  }();
  return doc;
}

// Marks the run failed unless the read gave back every entry.
void checkRead(const std::optional<GameEntity::Root>& root, benchmark::State& state) {
  if (!root || !root->data || root->data->size() != 2000) state.SkipWithError("read failed");
}

void BM_PlainDomParse(benchmark::State& state) {
  const simdjson::padded_string padded(document());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
  state.counters["bytes"] = static_cast<double>(document().size());
}

void BM_PlainDomParseOfString(benchmark::State& state) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(document()).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_CatalogueReader(benchmark::State& state) {
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    auto root = reader.read(document(), log);
    checkRead(root, state);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_CatalogueReaderOfView(benchmark::State& state) {
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    auto root = reader.read(std::string_view(document()), log);
    checkRead(root, state);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_ReadCatalogueFreshParser(benchmark::State& state) {
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    auto root = readCatalogue(document(), log);
    checkRead(root, state);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

// Reading only: the model is freed outside the timed region.
void BM_CatalogueReaderExcludingFree(benchmark::State& state) {
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    auto root = reader.read(document(), log);
    checkRead(root, state);
    benchmark::DoNotOptimize(root);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

// Freeing only: the model is read outside the timed region.
void BM_CatalogueModelFree(benchmark::State& state) {
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = reader.read(document(), log);
    checkRead(root, state);
    state.ResumeTiming();
    root.reset();
    benchmark::DoNotOptimize(root);
  }
}

// The two measured in turn, so a busy machine slows both alike: the best time of each over all
// iterations and their ratio (the reader's goal: at most 2), reading alone ("read_") and reading
// with freeing the model ("read_free_").
void BM_ReaderAgainstPlainParse(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  simdjson::dom::parser parser;
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  double plainBest = 1e300, readBest = 1e300, readFreeBest = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    simdjson::dom::element top;
    if (parser.parse(document()).get(top)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(top);
    const auto t1 = Clock::now();
    auto root = reader.read(document(), log);
    checkRead(root, state);
    benchmark::DoNotOptimize(root);
    const auto t2 = Clock::now();
    root.reset();
    const auto t3 = Clock::now();
    plainBest = std::min(plainBest, ms(t1 - t0));
    readBest = std::min(readBest, ms(t2 - t1));
    readFreeBest = std::min(readFreeBest, ms(t3 - t1));
  }
  state.counters["plain_ms"] = plainBest;
  state.counters["read_ms"] = readBest;
  state.counters["read_free_ms"] = readFreeBest;
  state.counters["read_ratio"] = readBest / plainBest;
  state.counters["read_free_ratio"] = readFreeBest / plainBest;
}

// Reading a document of state.range(0) entries and sorting them newest first, freeing included.
void BM_ReadAndSort(benchmark::State& state) {
  const size_t entries = static_cast<size_t>(state.range(0));
  std::string doc = makeDocument(static_cast<int>(entries));
  doc.reserve(doc.size() + simdjson::SIMDJSON_PADDING);
  CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  for (auto _ : state) {
    auto root = reader.read(doc, log);
    if (!root || !root->data || root->data->size() != entries) state.SkipWithError("read failed");
    else sortNewestFirst(*root->data);
    benchmark::DoNotOptimize(root);
  }
  state.counters["bytes"] = static_cast<double>(doc.size());
  state.counters["gzip_bytes"] = static_cast<double>(server::gzip(doc).size());
}

BENCHMARK(BM_ReaderAgainstPlainParse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PlainDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDomParseOfString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueReaderOfView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalogueFreshParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueReaderExcludingFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueModelFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSort)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
