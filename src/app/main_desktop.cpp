#include "app/entry.h"

int main(int argc, char **argv)
{
    return zelvo::runEntry(argc, argv, zelvo::EntryKind::Desktop);
}
