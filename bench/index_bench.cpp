/*
 * index_bench.cpp - the image import manager's index over a tree of 10,000
 * files, beside a plain directory walk of the same tree in the same run.
 *
 * The tree (10 folders of 10 folders of 100 files, a tenth of them
 * pictures) is made once under TMPDIR and removed at exit.  Both walks see
 * the same files; the index also names each file twice in its dictionary,
 * which is its job.  scripts/bench checks that the index costs at most 1.5
 * times the plain walk.  Every file name is unique, so the index holds
 * 20,000 keys.
 */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Files.h"
#include "ImageImportManager.h"

namespace {

const int kTopFolders = 10;
const int kInnerFolders = 10;
const int kFilesPerFolder = 100;

class Tree {
public:
  Tree() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base != NULL && *base != '\0' ? base : "/tmp") + "/accounting-bench-XXXXXX";
    if (mkdtemp(&pattern[0]) == NULL) return;
    root_ = pattern;
    for (int top = 0; top < kTopFolders; top++) {
      for (int inner = 0; inner < kInnerFolders; inner++) {
        std::string folder = root_ + "/Top" + std::to_string(top) + "/Inner" + std::to_string(inner);
        std::filesystem::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; file++) {
          std::string name = folder + "/t" + std::to_string(top) + "i" + std::to_string(inner) + "f" +
                             std::to_string(file) + (file % 10 == 0 ? ".gif" : ".txt");
          FILE *out = fopen(name.c_str(), "w");
          if (out == NULL) {
            root_.clear();
            return;
          }
          fclose(out);
        }
      }
    }
  }
  ~Tree() {
    if (!root_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
    }
  }
  const std::string &root() const { return root_; }

private:
  std::string root_;
};

const Tree &tree() {
  static Tree made;
  return made;
}

void PlainWalk(benchmark::State &state) {
  if (tree().root().empty()) {
    state.SkipWithError("the tree cannot be made");
    for (auto _ : state) {
    }
    return;
  }
  size_t files = 0;
  for (auto _ : state) {
    files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tree().root()))
      if (entry.is_regular_file()) files++;
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = (double)files;
}

Boolean countFile(Boolean, ItemCount, const FSCatalogInfo *info, const FSRef *, const FSSpec *, const HFSUniStr255 *,
                  void *userData) {
  if ((info->nodeFlags & kFSNodeIsDirectoryMask) == 0) ++*static_cast<size_t *>(userData);
  return false;
}

/* Sets root to the tree's top folder.  When the tree cannot be made or
 * named, marks the benchmark skipped and returns false. */
bool treeRootRef(benchmark::State &state, FSRef *root) {
  if (!tree().root().empty() &&
      FSPathMakeRef(reinterpret_cast<const UInt8 *>(tree().root().c_str()), root, NULL) == noErr)
    return true;
  state.SkipWithError("the tree cannot be made or named");
  for (auto _ : state) {
  }
  return false;
}

/* The platform's folder walk alone, asked for what the index asks for, with
 * a filter that only counts: where the index's time goes. */
void PlatformWalk(benchmark::State &state) {
  FSRef root;
  if (!treeRootRef(state, &root)) return;
  size_t files = 0;
  for (auto _ : state) {
    files = 0;
    FSIterateContainer(&root, 0, kFSCatInfoNodeFlags, true, true, countFile, &files);
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = (double)files;
}

void ImageIndex(benchmark::State &state) {
  FSRef root;
  if (!treeRootRef(state, &root)) return;
  double files = 0;
  for (auto _ : state) {
    ImageImportManager *manager = new ImageImportManager(root);
    state.PauseTiming();
    /* Each file is entered under two keys. */
    files = ImageImportManager::fsSpecs != NULL ? CFDictionaryGetCount(ImageImportManager::fsSpecs) / 2.0 : 0;
    delete manager;
    state.ResumeTiming();
  }
  state.counters["files"] = files;
}

}  // namespace

BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatformWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageIndex)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
