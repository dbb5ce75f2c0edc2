// Linked with every object of one layer and the layers below it: a call upwards does not link.
int main() {
  return 0;
}
