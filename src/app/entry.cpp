// The korvel executable: everything is in korvel_main (app/main.cpp).
int korvel_main(int argc, char** argv);

int main(int argc, char** argv) { return korvel_main(argc, argv); }
