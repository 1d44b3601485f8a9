region="eu-west-1"
names=["x","y"]
settings={
a={size=1}
bb = { size = 2, label = "two" }
}
