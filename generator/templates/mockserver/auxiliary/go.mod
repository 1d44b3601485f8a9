module mockserver

go 1.19
