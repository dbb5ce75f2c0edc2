// The floor of start-up time and memory: a C++ program that prints one line and ends.
#include <iostream>

int main() {
  std::cout << "ready" << std::endl;
}
