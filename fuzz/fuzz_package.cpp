// Opens arbitrary bytes as an asset package and loads every template it names.
// An input starting with 'P' (as every zip archive does) is the package file itself. Any other
// input is a manifest, packed here with a few fixed images ("a.png" good, "b.png" cut short,
// "c.png" not an image), so mutations reach manifest checks past the archive's checksums.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "engine/Package.h"

namespace {

const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f,
    0x8a, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x08, 0x1b, 0x00, 0x10, 0x79, 0x03, 0x7e, 0x7d, 0x63, 0xce, 0xd7, 0x00, 0x00, 0x00, 0x00,
    0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
};

const std::string& scratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-package-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    close(fd);
    return tmpl;
  }();
  return path;
}

bool writeRaw(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size) std::fwrite(data, 1, size, f);
  return std::fclose(f) == 0;
}

bool writeWithManifest(const std::string& path, const uint8_t* data, size_t size) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  const std::string cut = png.substr(0, png.size() / 2);
  const std::string text = "not an image";
  struct Entry {
    const char* name;
    const void* bytes;
    size_t size;
  };
  const Entry entries[] = {{"manifest.json", data, size},
                           {"a.png", png.data(), png.size()},
                           {"b.png", cut.data(), cut.size()},
                           {"c.png", text.data(), text.size()}};
  for (const auto& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.bytes, e.size, 0);
    if (!src || zip_file_add(z, e.name, src, 0) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  bool raw = size > 0 && data[0] == 'P';
  if (!(raw ? writeRaw(path, data, size) : writeWithManifest(path, data, size))) return 0;

  engine::Log log;
  log.setEcho(false);
  auto package = engine::Package::open(path, log);
  if (!package) return 0;
  for (const auto& name : package->templateNames()) {
    auto load = package->loadTemplate(name);
    // Each step decodes one image, and a template names a bounded number of them.
    for (int steps = 0; !load->done(); ++steps) {
      if (steps > 100000) std::abort();
      load->step();
    }
    if (load->result() == nullptr && load->error().empty()) std::abort();
  }
  return 0;
}
