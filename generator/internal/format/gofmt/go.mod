module vantorel-gofmt

go 1.19
