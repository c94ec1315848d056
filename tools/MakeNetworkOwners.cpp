// Builds the address-owner table "network-owners.bin" from the CSV files of
// IPv4 and IPv6 ranges (first address, last address, AS number, organisation).
//
//   MakeNetworkOwners asn-ipv4.csv asn-ipv6.csv network-owners.bin

#include "Modules/Network/NetworkOwnersGenerator.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Returns false only when the file cannot be opened, leaving `contents` as it was. An empty file
// gives an empty string and true.
bool readFile(const char* path, std::string& contents) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        return false;
    }
    std::ostringstream buffer;
    buffer << input.rdbuf();
    contents = buffer.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program name too, so three arguments make 4. Wrong usage exits with 2, later
    // failures with 1.
    if (argc != 4) {
        std::cerr << "usage: MakeNetworkOwners asn-ipv4.csv asn-ipv6.csv network-owners.bin\n";
        return 2;
    }
    std::string ipv4;
    std::string ipv6;
    if (!readFile(argv[1], ipv4) || !readFile(argv[2], ipv6)) {
        std::cerr << "MakeNetworkOwners: cannot read the input files\n";
        return 1;
    }
    try {
        using namespace duruzivoza;
        NetworkOwnersGenerator::Counts counts;
        const auto table = NetworkOwnersGenerator::deflateRaw(NetworkOwnersGenerator::buildTable(ipv4, ipv6, &counts));
        // Written beside the target, as in "network-owners.bin.partial", so a failed write leaves
        // an existing table untouched and the rename stays within one folder.
        const std::string temporary = std::string(argv[3]) + ".partial";
        {
            // The inner block closes the stream before the rename below.
            std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
            output.write(table.data(), static_cast<std::streamsize>(table.size()));
            // A failed open or write leaves the stream in a failed state, so this one test after
            // flushing catches those as well.
            if (!output.flush()) {
                std::cerr << "MakeNetworkOwners: cannot write " << temporary << "\n";
                return 1;
            }
        }
        if (std::rename(temporary.c_str(), argv[3]) != 0) {
            std::cerr << "MakeNetworkOwners: cannot move the table into place\n";
            return 1;
        }
        // `counts` was filled through the pointer given to buildTable; `bytes` is the size after
        // deflateRaw, as written to disk.
        std::cout << "v4_ranges=" << counts.v4Ranges << " v6_ranges=" << counts.v6Ranges
                  << " registrations=" << counts.registrations << " bytes=" << table.size() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "MakeNetworkOwners: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
