// The mock server of the API: it answers every operation of the document with the operation's
// first success response, checks what the request must carry, and keeps a log of the requests
// it saw (GET /_mockserver/log, and a page that shows it at /_mockserver/).
//
// It listens on 127.0.0.1:18080; -all-interfaces (used in its container) listens on every
// interface. It prints "starting server" once it accepts connections and stops cleanly on
// SIGINT and SIGTERM.
package main

import (
	"context"
	"errors"
	"flag"
	"fmt"
	"net"
	"net/http"
	"os"
	"os/signal"
	"strconv"
	"syscall"
	"time"

	"mockserver/internal/handlers"
	"mockserver/internal/server"
)

func main() {
	allInterfaces := flag.Bool("all-interfaces", false, "listen on every interface, not only the loopback address")
	port := flag.Int("port", 18080, "the port to listen on")
	flag.Parse()

	srv, err := server.New(handlers.Operations(), handlers.Types(), handlers.BasePaths())
	if err != nil {
		fmt.Fprintln(os.Stderr, "mock server:", err)
		os.Exit(1)
	}
	host := "127.0.0.1"
	if *allInterfaces {
		host = ""
	}
	listener, err := net.Listen("tcp", net.JoinHostPort(host, strconv.Itoa(*port)))
	if err != nil {
		fmt.Fprintln(os.Stderr, "mock server:", err)
		os.Exit(1)
	}
	httpServer := &http.Server{Handler: srv, ReadHeaderTimeout: 30 * time.Second}

	stop := make(chan os.Signal, 1)
	signal.Notify(stop, syscall.SIGINT, syscall.SIGTERM)
	served := make(chan error, 1)
	go func() { served <- httpServer.Serve(listener) }()
	fmt.Printf("starting server on %s\n", listener.Addr())

	select {
	case sig := <-stop:
		fmt.Printf("stopping server (%s)\n", sig)
		ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
		defer cancel()
		if err := httpServer.Shutdown(ctx); err != nil {
			fmt.Fprintln(os.Stderr, "mock server:", err)
			os.Exit(1)
		}
	case err := <-served:
		if err != nil && !errors.Is(err, http.ErrServerClosed) {
			fmt.Fprintln(os.Stderr, "mock server:", err)
			os.Exit(1)
		}
	}
}
