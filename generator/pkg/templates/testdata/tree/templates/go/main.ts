// go jobs
