// mp-scan: reads one scan request (a line of JSON) on standard input, scans
// the module it names and writes the module's scan caches, and answers one
// line {"result": N, "failures": [...]} on standard output.

#include <iostream>
#include <string>

#include "platform/shell/MScanService.h"

int main()
{
    std::string request;
    std::getline(std::cin, request);
    std::cout << MScanAnswerRequest(request) << std::endl;
    return 0;
}
