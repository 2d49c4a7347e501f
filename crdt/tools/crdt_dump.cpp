/*
 * Pulls in the document header and exits with status 0.
 */
#include "doc.hpp"
int main() { return 0; }
