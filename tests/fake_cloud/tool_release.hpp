#pragma once
// The tool's manifest and builds on the fake cloud, with knobs for everything that can go wrong.
#include <string>
#include <string_view>

#include "tests/fake_cloud/fake_cloud.hpp"

namespace orvik::test {

struct ToolRelease {
  std::string version = "1.4.2";
  std::string binary = "#!/bin/sh\necho orvik\n";
  bool listGz = true;     // gz_sha256 names the platform
  bool listPlain = true;  // sha256 names the platform
  int gzStatus = 200;     // e.g. 404: no compressed build after all
  int plainStatus = 200;
  bool wrongGzDigest = false;
  bool wrongPlainDigest = false;
  bool upperCaseDigests = false;
  bool truncateGz = false;      // the .gz ends early; its listed digest is of the cut bytes
  bool cutPlain = false;        // the plain build breaks off in the middle of its body
  bool twoMembers = false;      // the .gz is two gzip members back to back
  std::string gzTail;           // bytes after the gzip stream (the listed digest covers them)
  std::string gzBody;           // instead of the real compressed build, when not empty
  size_t manifestPadding = 0;   // a "notes" member this long, ahead of the digests
  size_t bytesPerSecond = 0;    // both builds are sent at about this rate (0: at once)
  std::string contentEncoding;  // a Content-Encoding header on both builds, their bytes unchanged
  bool oddNumbers = false;      // the manifest carries numbers past 64 bits and past a double
};

void PublishTool(FakeCloud& cloud, const ToolRelease& release);
std::string Gzip(std::string_view data);

}  // namespace orvik::test
