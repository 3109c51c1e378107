// fake-cloud: the test cloud with the demo data, on 127.0.0.1, until interrupted.
//   fake-cloud [--port N] [--fixtures] [--log] [--slow-download KIB_PER_SECOND] [--proxy] [--self-check]
// Prints "url: https://127.0.0.1:PORT", "ca: PATH" (the CA to trust) and "key: KEY".
// --fixtures adds the browser tests' extra members; --log then prints "request: METHOD TARGET" for
// every request it answers; --slow-download makes the `orvik` builds a few MiB sent at that rate,
// to watch the install's progress and cancel it; --proxy starts an HTTPS proxy on 127.0.0.1 that
// tunnels every CONNECT to this cloud (whose certificate names cloud.test too), prints
// "proxy: http://127.0.0.1:PORT" and then "tunnel: CONNECT HOST:PORT HTTP/1.1" for each tunnel;
// --self-check adds what the self-check asks for (DemoOptions::selfCheck).
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tests/fake_cloud/demo_data.hpp"
#include "tests/fake_cloud/fake_cloud.hpp"
#include "tests/support/connect_proxy.hpp"

int main(int argc, char** argv) {
  int port = 0;
  bool fixtures = false, log = false, withProxy = false;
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
    } else if (arg == "--proxy") {
      withProxy = true;
    } else if (arg == "--self-check") {
      demo.selfCheck = true;
    } else {
      std::cerr << "usage: fake-cloud [--port N] [--fixtures] [--log] [--slow-download KIB_PER_SECOND] [--proxy] "
                   "[--self-check]\n";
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
  std::optional<orvik::test::ConnectProxy> proxy;
  if (withProxy) {
    proxy.emplace(cloud.Port());
    std::cout << "proxy: " << proxy->Url() << std::endl;
  }
  std::atomic<bool> done{false};
  std::thread logger;
  if (log || proxy)
    logger = std::thread([&] {
      for (size_t seen = 0, tunnels = 0; !done; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        if (log)
          for (auto requests = cloud.Requests(); seen < requests.size(); ++seen)
            std::cout << "request: " << requests[seen].method << " " << requests[seen].target << std::endl;
        if (proxy)
          for (auto lines = proxy->RequestLines(); tunnels < lines.size(); ++tunnels)
            std::cout << "tunnel: " << lines[tunnels] << std::endl;
      }
    });
  int sig = 0;
  sigwait(&stop, &sig);
  done = true;
  if (logger.joinable()) logger.join();
  return 0;
}
