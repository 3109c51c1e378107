// fake-cloud: the test cloud with the demo data, on 127.0.0.1, until interrupted.
//   fake-cloud [--port N] [--fixtures]
// Prints "url: https://127.0.0.1:PORT", "ca: PATH" (the CA to trust) and "key: KEY".
// --fixtures adds the browser tests' extra members.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "demo_data.hpp"
#include "fake_cloud.hpp"

int main(int argc, char** argv) {
  int port = 0;
  bool fixtures = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--fixtures") {
      fixtures = true;
    } else {
      std::cerr << "usage: fake-cloud [--port N] [--fixtures]\n";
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
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
