// shared examples
