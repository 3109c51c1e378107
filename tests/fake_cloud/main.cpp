// fake-cloud: the test cloud with the demo data, on 127.0.0.1, until interrupted.
//   fake-cloud [--port N] [--fixtures] [--log]
// Prints "url: https://127.0.0.1:PORT", "ca: PATH" (the CA to trust) and "key: KEY".
// --fixtures adds the browser tests' extra members; --log then prints "request: METHOD TARGET" for
// every request it answers.
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <string>

#include "demo_data.hpp"
#include "fake_cloud.hpp"

int main(int argc, char** argv) {
  int port = 0;
  bool fixtures = false, log = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--fixtures") {
      fixtures = true;
    } else if (arg == "--log") {
      log = true;
    } else {
      std::cerr << "usage: fake-cloud [--port N] [--fixtures] [--log]\n";
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start

  orvik::test::FakeCloud cloud(port);
  orvik::test::LoadDemo(cloud);
  if (fixtures) orvik::test::LoadBrowserFixtures(cloud);
  std::cout << "url: " << cloud.Url() << "\nca: " << cloud.CaFile() << "\nkey: " << orvik::test::DemoKey()
            << std::endl;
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
