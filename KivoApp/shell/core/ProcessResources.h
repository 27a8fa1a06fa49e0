// What the process asks of the system before any thread starts: every descriptor its hard limit
// allows (each connection of the control port holds one, and a desktop session's soft limit of
// 1,024 is soon spent), and few malloc arenas, so that the memory grpc++'s and the control
// port's threads free goes back to the system when the port trims it.
//
//   int main(int argc, char** argv) { KivoApp::ProcessResources::prepare(); ... }
#pragma once

namespace KivoApp::ProcessResources {

// glibc gives a thread that meets another in malloc an arena of its own, up to eight per core,
// and keeps what is freed there for that arena. The pet's threads seldom allocate at once, so
// the main arena and one shared by the other threads are enough.
inline constexpr int kMallocArenas = 2;

// Raises the soft descriptor limit to the hard one and bounds the malloc arenas. Call first
// thing in main(), before any thread starts; failures leave the defaults.
void prepare();

}  // namespace KivoApp::ProcessResources
