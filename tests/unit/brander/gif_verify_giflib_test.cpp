// Vexlo with /V against an independent decoder, giflib's DGifSlurp (which
// decodes every image into memory), over damaged variants made here from
// the bundled samples that both take as whole: truncations, one LZW byte
// changed, zeroed runs, any byte changed, a sub-block length changed, bytes
// deleted inside picture data, a minimum code size changed. The table of
// agreement is printed class by class; every variant on which the two
// disagree must fall under one of the known differences below, each the
// consequence of a rule one of them keeps and the other does not.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "gif_full_decoder.h"
#include "gif_verify.h"
#include "gif_walker.h"
#include "harness.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;

struct Memory {
  const std::string* bytes;
  size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int count) {
  Memory& memory = *static_cast<Memory*>(gif->UserData);
  size_t take = std::min(static_cast<size_t>(count), memory.bytes->size() - memory.at);
  std::copy_n(memory.bytes->data() + memory.at, take, into);
  memory.at += take;
  return static_cast<int>(take);
}

std::string ErrorText(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

// giflib's verdict: "" when DGifSlurp reads the picture whole, else its error.
std::string GiflibVerdict(const std::string& bytes) {
  Memory memory{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
  if (gif == nullptr) return "open: " + ErrorText(error);
  std::string verdict;
  if (DGifSlurp(gif) != GIF_OK) verdict = ErrorText(gif->Error);
  DGifCloseFile(gif, &error);
  return verdict;
}

// Vexlo's verdict: "" when the walk and /V accept the picture, else what
// refused it: "walk" (the block walk, with its header rules), "header" (a
// signature other than GIF87a or GIF89a) or /V's line.
std::string VexloVerdict(const fs::path& file, const std::string& bytes) {
  WriteFileBytes(file, bytes);
  ResetProgramState();
  GifFacts facts;
  if (WalkGif(file.filename().string(), "", facts) != walkDone) return "walk";
  PictureDataCheck check;
  if (WalkAndVerifyGif(file.filename().string(), "", facts, check) == walkBadHeader) return "header";
  return check.message;
}

// The kind of a /V line, without its numbers.
std::string Kind(const std::string& verdict) {
  for (const char* kind : {"pixels short", "invalid code", "LZW code size", "No image"}) {
    if (verdict.find(kind) != std::string::npos) return kind;
  }
  return verdict;
}

// The most pixels any image of the file declares (its blocks walked as far
// as they go, nothing decoded).
uint64_t LargestImage(const std::string& bytes) {
  auto at = [&](size_t p) { return p < bytes.size() ? static_cast<unsigned char>(bytes[p]) : -1; };
  auto skipChain = [&](size_t p) {
    while (at(p) > 0) p += at(p) + 1;
    return at(p) == 0 ? p + 1 : bytes.size();
  };
  uint64_t largest = 0;
  size_t p = 13 + ((at(10) & 0x80) ? 3 * (2 << (at(10) & 7)) : 0);
  while (p < bytes.size()) {
    if (at(p) == 0x21) {
      p = skipChain(p + 2);
    } else if (at(p) == 0x2C && at(p + 9) >= 0) {
      largest =
          std::max<uint64_t>(largest, uint64_t(at(p + 5) | at(p + 6) << 8) * uint64_t(at(p + 7) | at(p + 8) << 8));
      p = skipChain(p + 11 + ((at(p + 9) & 0x80) ? 3 * (2 << (at(p + 9) & 7)) : 0));
    } else {
      break;
    }
  }
  return largest;
}

// Where the images and their sub-blocks lie (from the plain decoder's walk).
struct Layout {
  std::vector<int64_t> codeSizeBytes;
  std::vector<int64_t> sizeBytes;  // every image sub-block's size byte
  std::vector<int64_t> dataBytes;  // every image data byte
};

Layout LayoutOf(const std::string& bytes) {
  Layout layout;
  for (const FullImage& image : FullDecodeGif(bytes).images) {
    layout.codeSizeBytes.push_back(image.dataOffset - 1);
    for (int64_t at = image.dataOffset; at < static_cast<int64_t>(bytes.size()) && bytes[at] != 0;
         at += static_cast<unsigned char>(bytes[at]) + 1) {
      layout.sizeBytes.push_back(at);
      int size = static_cast<unsigned char>(bytes[at]);
      for (int k = 1; k <= size; ++k) layout.dataBytes.push_back(at + k);
    }
  }
  return layout;
}

const std::vector<std::string> damageClasses = {"truncated",
                                                "one LZW byte changed",
                                                "zeroed run",
                                                "any byte changed",
                                                "sub-block length changed",
                                                "bytes deleted in picture data",
                                                "minimum code size changed"};

// One damaged variant of `bytes`, or "" when the class finds nothing to damage.
std::string Damage(const std::string& bytes, const Layout& layout, const std::string& damage, std::mt19937& random) {
  auto pick = [&](const std::vector<int64_t>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  auto other = [&](unsigned char was) {
    unsigned char value;
    do value = static_cast<unsigned char>(random());
    while (value == was);
    return static_cast<char>(value);
  };
  std::string out = bytes;
  if (damage == "truncated") {
    out.resize(std::uniform_int_distribution<size_t>(13, bytes.size() - 2)(random));
  } else if (damage == "one LZW byte changed") {
    if (layout.dataBytes.empty()) return "";
    int64_t at = pick(layout.dataBytes);
    out[at] = other(out[at]);
  } else if (damage == "zeroed run") {
    size_t at = std::uniform_int_distribution<size_t>(13, bytes.size() - 2)(random);
    size_t length = std::min<size_t>(std::uniform_int_distribution<size_t>(1, 64)(random), bytes.size() - at);
    std::fill_n(out.begin() + at, length, '\0');
  } else if (damage == "any byte changed") {
    size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
    out[at] = other(out[at]);
  } else if (damage == "sub-block length changed") {
    if (layout.sizeBytes.empty()) return "";
    int64_t at = pick(layout.sizeBytes);
    out[at] = other(out[at]);
  } else if (damage == "bytes deleted in picture data") {
    if (layout.dataBytes.empty()) return "";
    int64_t at = pick(layout.dataBytes);
    out.erase(at, std::uniform_int_distribution<size_t>(1, 16)(random));
  } else {
    if (layout.codeSizeBytes.empty()) return "";
    int64_t at = pick(layout.codeSizeBytes);
    char value;
    do value = static_cast<char>(std::uniform_int_distribution<int>(0, 12)(random));
    while (value == out[at]);
    out[at] = value;
  }
  return out;
}

// Why the two may differ on a variant, from what each said; "" when the
// difference is none of the known ones.
std::string KnownDifference(const std::string& vexlo, const std::string& giflib, const std::string& bytes) {
  if (vexlo == "walk" && giflib.empty()) {
    // The walk's header rules (the sort flag, the aspect byte, "GIF8"),
    // which giflib does not keep.
    unsigned flags = bytes.size() > 12 ? static_cast<unsigned char>(bytes[10]) : 0;
    if (bytes.compare(0, 4, "GIF8") != 0 || (flags & 8) || (bytes.size() > 12 && bytes[12] != 0))
      return "the walk's header rules";
    return "";
  }
  if (vexlo == "header" && giflib.empty()) return "a signature other than GIF87a or GIF89a (giflib reads only GIF)";
  if ((vexlo.ends_with("LZW code size 0!") || vexlo.ends_with("LZW code size 1!")) && giflib.empty())
    return "minimum code size 0 or 1 (giflib decodes them)";
  if (Kind(vexlo) == "invalid code" && giflib.empty())
    return "a code above the next free entry, whose empty slot giflib decodes as some string";
  return "";
}

TEST(VerifyAgainstGiflib, AgreesOnDamagedSamplesButForTheKnownDifferences) {
  if (!fs::is_directory(SAMPLES_DIR)) GTEST_SKIP() << "no samples in " SAMPLES_DIR;
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  const fs::path file = dir / "PIC.GIF";
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
    if (entry.path().extension() == ".gif") samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());

  struct Tally {
    int variants = 0, bothRefuse = 0, bothAccept = 0, vexloOnly = 0, giflibOnly = 0;
  };
  std::map<std::string, Tally> tallies;
  std::map<std::string, int> differences;
  std::map<std::string, std::string> unexplained;
  int bases = 0;
  const int variantsPerClass = 12;
  const uint64_t hugeImage = 1 << 24;
  for (const fs::path& sample : samples) {
    std::string bytes = ReadFileBytes(sample);
    // giflib holds every image in memory: pictures that declare huge images
    // are left out, as are the ones either already refuses.
    if (LargestImage(bytes) > hugeImage || bytes.size() < 32 || !VexloVerdict(file, bytes).empty() ||
        !GiflibVerdict(bytes).empty())
      continue;
    ++bases;
    const Layout layout = LayoutOf(bytes);
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>()(sample.filename().string())));
    for (const std::string& damage : damageClasses) {
      for (int k = 0; k < variantsPerClass; ++k) {
        std::string variant = Damage(bytes, layout, damage, random);
        if (variant.empty()) continue;
        if (LargestImage(variant) > hugeImage) continue;
        std::string vexlo = VexloVerdict(file, variant);
        std::string giflib = GiflibVerdict(variant);
        Tally& tally = tallies[damage];
        ++tally.variants;
        if (!vexlo.empty() && !giflib.empty()) ++tally.bothRefuse;
        if (vexlo.empty() && giflib.empty()) ++tally.bothAccept;
        if (vexlo.empty() == giflib.empty()) continue;
        ++(vexlo.empty() ? tally.giflibOnly : tally.vexloOnly);
        std::string why = KnownDifference(vexlo, giflib, variant);
        std::string key = damage + ": Vexlo \"" + Kind(vexlo) + "\", giflib \"" + giflib + "\"";
        ++differences[key + (why.empty() ? "" : " -- " + why)];
        if (why.empty()) unexplained[key] = sample.filename().string();
      }
    }
  }
  std::printf("%d samples taken as whole by both, %d variants of each per class\n", bases, variantsPerClass);
  std::printf("%-32s %8s %8s %8s %8s %8s %9s\n", "damage", "variants", "both no", "both yes", "V only", "g only",
              "agreement");
  for (const std::string& damage : damageClasses) {
    const Tally& t = tallies[damage];
    std::printf("%-32s %8d %8d %8d %8d %8d %8.1f%%\n", damage.c_str(), t.variants, t.bothRefuse, t.bothAccept,
                t.vexloOnly, t.giflibOnly, t.variants ? 100.0 * (t.bothRefuse + t.bothAccept) / t.variants : 0.0);
  }
  for (const auto& [what, count] : differences) std::printf("  %4d  %s\n", count, what.c_str());
  EXPECT_GT(bases, 10);
  for (const auto& [what, sample] : unexplained) ADD_FAILURE() << "unexplained: " << what << " (from " << sample << ")";
}

}  // namespace
