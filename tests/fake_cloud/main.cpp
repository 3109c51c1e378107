// fake-cloud: the test cloud with the demo data, on 127.0.0.1, until interrupted.
//   fake-cloud [--port N] [--fixtures] [--log] [--slow-download KIB_PER_SECOND]
// Prints "url: https://127.0.0.1:PORT", "ca: PATH" (the CA to trust) and "key: KEY".
// --fixtures adds the browser tests' extra members; --log then prints "request: METHOD TARGET" for
// every request it answers; --slow-download makes the `orvik` builds a few MiB sent at that rate,
// to watch the install's progress and cancel it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/fake_cloud/demo_data.hpp"
#include "tests/fake_cloud/fake_cloud.hpp"

int main(int argc, char** argv) {
  int port = 0;
  bool fixtures = false, log = false;
  orvik::test::DemoOptions demo;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--fixtures") {
      fixtures = true;
    } else if (arg == "--log") {
      log = true;
    } else if (arg == "--slow-download" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      demo.downloadBytesPerSecond = static_cast<size_t>(std::atoi(argv[++i])) * 1024;
    } else {
      std::cerr << "usage: fake-cloud [--port N] [--fixtures] [--log] [--slow-download KIB_PER_SECOND]\n";
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start

  orvik::test::FakeCloud cloud(port);
  orvik::test::LoadDemo(cloud, demo);
  if (fixtures) orvik::test::LoadBrowserFixtures(cloud);
  std::cout << "url: " << cloud.Url() << "\nca: " << cloud.CaFile() << "\nkey: " << orvik::test::DemoKey() << std::endl;
  std::atomic<bool> done{false};
  std::thread logger;
  if (log)
    logger = std::thread([&] {
      for (size_t seen = 0; !done; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        auto requests = cloud.Requests();
        for (; seen < requests.size(); ++seen)
          std::cout << "request: " << requests[seen].method << " " << requests[seen].target << std::endl;
      }
    });
  int sig = 0;
  sigwait(&stop, &sig);
  done = true;
  if (logger.joinable()) logger.join();
  return 0;
}
