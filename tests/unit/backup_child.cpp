// A backup that copies one page at a time, slowly, so a test can kill it part-way:
//   backup_child DATABASE BACKUP
// Prints "copying" once the first page is copied.

#include "db/online_backup.h"

#include <chrono>
#include <iostream>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    brewnest::OnlineBackupOptions options;
    options.pages_per_step = 1;
    options.keep_going = [announced = false]() mutable {
        if (!announced) {
            std::cout << "copying" << std::endl;
            announced = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    };
    brewnest::copy_database_online(argv[1], argv[2], options);
    return 0;
}
