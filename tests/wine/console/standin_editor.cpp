// A stand-in for an installed image editor: a program file with a version resource and
// nothing else. The editors tests copy it to where an installer would put an editor and
// write the version they need into the copy's resource.
int main() { return 0; }
